/*
 * Fills the widget with a translucent colour around the hole, and asks for a repaint when a new
 * hole differs from the old.
 */
#include "widgets/scanner_scrim.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

ScannerScrim::ScannerScrim(const QRectF &hole, QWidget *parent) : QWidget(parent), m_hole(hole)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScannerScrim::setHole(const QRectF &hole)
{
    if (hole == m_hole)
        return;
    m_hole = hole;
    update();
}

void ScannerScrim::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    // The hole lies inside both shapes, so the odd-even rule leaves it unfilled. An empty hole
    // adds no second shape and the whole widget is filled.
    area.setFillRule(Qt::OddEvenFill);
    area.addRect(rect());
    if (!m_hole.isEmpty())
        area.addRoundedRect(m_hole, holeRadius, holeRadius);
    painter.fillPath(area, QColor::fromRgba(colour));
}

} // namespace quillmar
