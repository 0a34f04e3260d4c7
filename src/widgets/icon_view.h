#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"

#include <QWidget>

#include <optional>

namespace quillmar {

// One icon at a fixed size, in a colour token (none: the theme's icon colour).
class IconView : public QWidget {
    Q_OBJECT

public:
    IconView(AppIcon icon, qreal size, std::optional<ColorRef> colour = std::nullopt, QWidget *parent = nullptr);

    AppIcon icon() const { return m_icon; }
    void setIcon(AppIcon icon);
    void setColour(std::optional<ColorRef> colour);
    QColor colour() const;
    qreal iconSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    qreal m_size;
    std::optional<ColorRef> m_colour;
};

} // namespace quillmar
