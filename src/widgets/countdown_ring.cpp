/*
 * Paints a fixed-size ring whose arc slides to new values and whose colour fades, each driven by
 * its own QVariantAnimation. The slide writes m_shown on each tick, while the fade only asks for
 * repaints and shownColour mixes the colours when it is called. An optional centre widget becomes
 * a child and is placed by hand, since the ring has no layout.
 */
#include "widgets/countdown_ring.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

CountdownRing::CountdownRing(qreal progress, CountdownRingOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_shown(qBound(0.0, progress, 1.0))
{
    const int side = static_cast<int>(std::ceil(m_options.diameter));
    setFixedSize(side, side);
    if (m_options.centre)
        m_options.centre->setParent(this);
    m_slide.setDuration(slideDurationMs);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toReal();
        update();
    });
    m_fade.setDuration(fadeDurationMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CountdownRing::setProgress(qreal progress)
{
    const qreal target = qBound(0.0, progress, 1.0);
    // Compares with the value the slide is heading for, so repeating a target doesn't restart it.
    // During a slide from 0.8 to 0.5, another 0.5 returns here, while 0.3 starts a new slide from
    // wherever the arc is now.
    const qreal current = m_slide.state() == QAbstractAnimation::Running ? m_slide.endValue().toReal() : m_shown;
    // qFuzzyCompare doesn't work against zero, hence the shift by 1.
    if (qFuzzyCompare(1 + target, 1 + current))
        return;
    m_slide.stop();
    if (!m_options.animate) {
        m_shown = target;
        update();
        return;
    }
    m_slide.setStartValue(m_shown);
    m_slide.setEndValue(target);
    m_slide.start();
}

void CountdownRing::setColour(ColorRef colour)
{
    if (colour == m_options.colour)
        return;
    if (m_options.animate && ThemeScope::of(this)) {
        // Taken before the fade restarts and before the colour option is replaced, so a change in
        // mid-fade goes on from the mixed colour on screen.
        m_fadeFrom = shownColour();
        m_fade.stop();
        m_fade.start();
    }
    m_options.colour = std::move(colour);
    update();
}

QColor CountdownRing::shownColour() const
{
    const QColor target = m_options.colour.resolve(AppColorsX::c(this));
    if (m_fade.state() != QAbstractAnimation::Running)
        return target;
    return mixColors(m_fadeFrom, target, m_fade.currentValue().toReal());
}

QColor CountdownRing::trackColour() const
{
    // The values are alpha first: about 10% white on a dark theme, 8% black on a light one.
    return AppColorsX::c(this).isDark() ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0x14000000);
}

bool CountdownRing::event(QEvent *event)
{
    // A LayoutRequest arrives when the centre widget's size hint changes, so it is placed again
    // without a resize.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        placeCentre();
    return QWidget::event(event);
}

void CountdownRing::placeCentre()
{
    if (QWidget *centre = m_options.centre) {
        QRect placed(QPoint(), centre->sizeHint().boundedTo(size()));
        placed.moveCenter(rect().center());
        centre->setGeometry(placed);
    }
}

void CountdownRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_options.strokeWidth;
    // The pen straddles the circle, so half a stroke is kept free on each side: diameter 30 and
    // stroke 3 give radius 13.5.
    const qreal radius = (m_options.diameter - stroke) / 2;
    const QPointF centre(m_options.diameter / 2, m_options.diameter / 2);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackColour(), stroke));
    painter.drawEllipse(circle);
    if (m_shown <= 0)
        return;
    QPainterPath arc;
    arc.arcMoveTo(circle, 90);
    // Qt measures angles anticlockwise from 3 o'clock, so 90 is the top and the sweep is negative;
    // 0.25 ends at 3 o'clock.
    arc.arcTo(circle, 90, -360 * m_shown);   // clockwise from 12 o'clock
    painter.setPen(QPen(shownColour(), stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
}

} // namespace quillmar
