#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

struct IconButtonOptions {
    int height = 36;
    qreal iconSize = 20;
    ColorRef colour = &AppColors::text2;   // icon and label
    std::optional<ColorRef> fill{};        // none: only the hover tint
    qreal radius = 10;
    QString label{};                       // shown after the icon when not empty
};

// A tappable icon, optionally on a fill and followed by a short label; square without a label.
class IconButton : public QWidget {
    Q_OBJECT

public:
    IconButton(AppIcon icon, const QString &tooltip, std::function<void()> onPressed, IconButtonOptions options = {},
               QWidget *parent = nullptr);

    void setIcon(AppIcon icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    IconButtonOptions m_options;
    TapFeedback m_tap;
    TextBlock m_label;
};

} // namespace quillmar
