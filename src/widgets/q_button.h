#pragma once

#include "theme/app_icon.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

class ShadowEffect;

enum class QButtonVariant { primary, secondary, danger, dangerSolid, ghost, dangerGhost, outlined };

struct QButtonOptions {
    QButtonVariant variant = QButtonVariant::primary;
    std::optional<AppIcon> icon{};
    bool expand = true;   // fill the available width; false: as wide as the content
    bool compact = false; // smaller label, less vertical space
};

// The app button. Without an action it is drawn at 45% opacity and ignores clicks.
class QButton : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal cornerRadius = 15;

    QButton(const QString &label, std::function<void()> onPressed, QButtonOptions options = {}, QWidget *parent = nullptr);

    QString label() const { return m_label.text(); }
    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    bool hasAction() const { return m_tap.isActive(); }
    // Whether it shows the keyboard focus ring.
    bool showsFocus() const { return m_tap.showsFocus(); }
    const QButtonOptions &options() const { return m_options; }
    void setOptions(const QButtonOptions &options);

    const TextStyle &labelStyle() const { return m_label.style(); }
    QMarginsF padding() const;
    qreal opacity() const { return hasAction() ? 1.0 : disabledOpacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Look {
        QColor foreground;
        QBrush fill;
        QColor border;   // transparent: none
    };

    Look look() const;
    qreal iconExtent() const;
    void applyOptions();
    void updateShadow();

    TapFeedback m_tap;
    TextBlock m_label;
    QButtonOptions m_options;
    ShadowEffect *m_shadow = nullptr;
};

} // namespace quillmar
