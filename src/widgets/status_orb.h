#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quillmar {

// A tinted circle with an icon in its centre. It grows in (500 ms, a slight overshoot) the first
// time it is shown, and only then.
class StatusOrb : public QWidget {
    Q_OBJECT

public:
    static constexpr int growDurationMs = 500;

    StatusOrb(AppIcon icon, ColorRef colour, qreal diameter, qreal iconSize, QWidget *parent = nullptr);

    void setIcon(AppIcon icon);
    void setColour(ColorRef colour);
    qreal scale() const { return m_scale; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    ColorRef m_colour;
    qreal m_diameter;
    qreal m_iconSize;
    qreal m_scale = 0;
    bool m_shown = false;
    QVariantAnimation m_grow;
};

} // namespace quillmar
