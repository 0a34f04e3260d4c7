/*
 * Paints the mark as a circle and a diagonal line, scaled from a 100 unit square to the given
 * side.
 */
#include "widgets/quillmar_logo.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

QuillmarLogo::QuillmarLogo(qreal side, QWidget *parent) : QWidget(parent), m_side(side)
{
    // Rounded up, so that a fractional side is not cut off: 40.5 gives a 41 pixel widget, still
    // drawn at 40.5.
    const int extent = static_cast<int>(std::ceil(side));
    setFixedSize(extent, extent);
    setAccessibleName(QStringLiteral("Quillmar"));
}

void QuillmarLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_side / 100, m_side / 100);   // drawn in units of a hundredth of the side
    painter.setPen(QPen(AppColorsX::c(this).accent, 8.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(50, 50), 32, 32);
    painter.drawLine(QPointF(16.5, 84), QPointF(84, 16.5));
}

} // namespace quillmar
