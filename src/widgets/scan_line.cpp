/*
 * Each step of the loop repaints the widget, and painting works the bar's place out afresh from
 * the loop's position, so no position is stored here.
 */
#include "widgets/scan_line.h"

#include "theme/theme_scope.h"
#include "widgets/app_curves.h"
#include "widgets/box_shadow.h"

#include <QPainter>

namespace quillmar {

namespace {

constexpr qreal lowest = 0.8;

} // namespace

ScanLine::ScanLine(qreal startFraction, qreal widthFraction, int periodMs, QWidget *parent)
    : QWidget(parent), m_start(startFraction), m_width(widthFraction), m_loop(this, 2 * periodMs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal ScanLine::barFraction() const
{
    // The first half of the loop runs down and the second half back up: values of 0.25 and 0.75
    // both give 0.5, while 0.5 gives 1, which puts the bar at `lowest`.
    const qreal v = m_loop.value();
    const qreal there = v < 0.5 ? 2 * v : 2 - 2 * v;
    return m_start + AppCurves::easeInOut().valueForProgress(there) * (lowest - m_start);
}

void ScanLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppColorsX::c(this).accent;
    // The ends are the accent itself at alpha 0, so only the opacity changes along the bar.
    QColor clear = accent;
    clear.setAlpha(0);

    const qreal barWidth = m_width * width();
    const QRectF bar((width() - barWidth) / 2, barFraction() * (height() - barHeight), barWidth, barHeight);
    BoxShadow{.colour = accent, .blurRadius = glowBlur}.paint(painter, bar, 0);
    QLinearGradient fill(bar.topLeft(), bar.topRight());
    fill.setColorAt(0, clear);
    fill.setColorAt(0.5, accent);
    fill.setColorAt(1, clear);
    painter.fillRect(bar, fill);
}

} // namespace quillmar
