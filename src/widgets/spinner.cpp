/*
 * Derives both the arc's length and its turn from one loop position at each repaint, so there is
 * no other animation state to keep in step.
 */
#include "widgets/spinner.h"

#include "theme/theme_scope.h"
#include "widgets/app_curves.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

// The arc grows and shrinks once per stroke cycle and the whole turns once per rotation cycle.
constexpr int strokeCycleMs = 1333;
constexpr int rotationCycleMs = 2222;
// A common multiple of both cycles, so both are at their start when the loop wraps and the arc
// doesn't jump. At 2,961,926 ms it still fits an int.
constexpr int loopMs = strokeCycleMs * rotationCycleMs;

} // namespace

Spinner::Spinner(qreal diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_strokeWidth(strokeWidth), m_loop(this, loopMs)
{
    const int side = static_cast<int>(std::ceil(diameter));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Loading"));
}

QColor Spinner::trackColour() const
{
    return AppColorsX::c(this).isDark() ? QColor::fromRgba(0x24FFFFFF) : QColor::fromRgba(0x1F000000);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke lies outside the circle: a diameter of 24 with a stroke of 3 gives a radius
    // of 10.5, and the outer edge stays at 12.
    const qreal radius = (m_diameter - m_strokeWidth) / 2;
    const QRectF circle(m_diameter / 2 - radius, m_diameter / 2 - radius, 2 * radius, 2 * radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackColour(), m_strokeWidth));
    painter.drawEllipse(circle);

    const qreal elapsed = m_loop.value() * loopMs;
    const qreal stroke = std::fmod(elapsed, strokeCycleMs) / strokeCycleMs;
    const qreal rotation = std::fmod(elapsed, rotationCycleMs) / rotationCycleMs;
    const QEasingCurve curve = AppCurves::fastOutSlowIn();
    // The head moves in the first half of the stroke cycle and the tail in the second, so the arc
    // is longest, 0.75 of a turn, at the middle.
    const qreal head = curve.valueForProgress(qBound(0.0, stroke / 0.5, 1.0));
    const qreal tail = curve.valueForProgress(qBound(0.0, (stroke - 0.5) / 0.5, 1.0));

    // In turns clockwise from 12 o'clock.
    const qreal start = tail * 0.75 + rotation + stroke * 0.25;
    // Never quite zero, so the round caps still leave a dot where head and tail meet.
    const qreal sweep = qMax((head - tail) * 0.75, 0.001);
    QPainterPath arc;
    // Qt counts degrees anticlockwise from 3 o'clock, hence 90 minus the turn: a start of 0.25
    // gives 0 degrees.
    arc.arcMoveTo(circle, 90 - 360 * start);
    arc.arcTo(circle, 90 - 360 * start, -360 * sweep);
    painter.setPen(QPen(AppColorsX::c(this).accent, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
}

} // namespace quillmar
