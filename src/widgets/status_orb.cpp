/*
 * Draws the circle and its icon at a scale that one animation drives from 0 to 1. The scale is
 * kept apart from the animation and stays at its last value, so later repaints and changes of icon
 * or colour show the orb at that size without growing again.
 */
#include "widgets/status_orb.h"

#include "theme/theme_scope.h"
#include "widgets/app_curves.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace quillmar {

StatusOrb::StatusOrb(AppIcon icon, ColorRef colour, qreal diameter, qreal iconSize, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_colour(std::move(colour)), m_diameter(diameter), m_iconSize(iconSize)
{
    const int extent = static_cast<int>(std::ceil(diameter));
    setFixedSize(extent, extent);
    m_grow.setDuration(growDurationMs);
    m_grow.setStartValue(0.0);
    m_grow.setEndValue(1.0);
    m_grow.setEasingCurve(AppCurves::easeOutBack());
    connect(&m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        update();
    });
}

void StatusOrb::setIcon(AppIcon icon)
{
    m_icon = icon;
    update();
}

void StatusOrb::setColour(ColorRef colour)
{
    m_colour = std::move(colour);
    update();
}

void StatusOrb::showEvent(QShowEvent *event)
{
    // The exchange returns the old flag, so only the first show starts the growth.
    if (!std::exchange(m_shown, true))
        m_grow.start();
    QWidget::showEvent(event);
}

void StatusOrb::paintEvent(QPaintEvent *)
{
    // Until the animation's first step above 0 there is nothing to draw.
    if (m_scale <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    // Taken as a QRectF because the centre of an integer rect is rounded: for a width of 48 it
    // gives 23, not 24.
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre, the circle and the icon both grow outwards from the middle.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour.withOpacity(0.13).resolve(c));
    painter.drawEllipse(QPointF(), m_diameter / 2, m_diameter / 2);
    paintAppIcon(painter, m_icon, QRectF(-m_iconSize / 2, -m_iconSize / 2, m_iconSize, m_iconSize), m_colour.resolve(c));
}

} // namespace quillmar
