/*
 * Strokes a face glyph from one path of brackets, nose and smile, then fills two dots for the
 * eyes. Coordinates are scaled from the grid to m_side at each paint, and the colour is resolved
 * from the theme then too.
 */
#include "widgets/face_id_icon.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quillmar {

FaceIdIcon::FaceIdIcon(qreal side, ColorRef colour, std::optional<qreal> strokeWidth, QWidget *parent)
    : QWidget(parent), m_side(side), m_colour(std::move(colour)), m_strokeWidth(strokeWidth)
{
    // The widget rounds a fractional side up to whole pixels, while the glyph itself keeps the
    // exact side.
    const int extent = static_cast<int>(std::ceil(side));
    setFixedSize(extent, extent);
}

void FaceIdIcon::setColour(ColorRef colour)
{
    m_colour = std::move(colour);
    update();
}

void FaceIdIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal u = m_side / 24;   // the glyph is drawn on a 24-unit grid
    const qreal stroke = strokeWidth();
    const QColor colour = m_colour.resolve(AppColorsX::c(this));
    const auto at = [u](qreal x, qreal y) { return QPointF(x * u, y * u); };

    QPainterPath lines;
    // Each entry is a corner point and the direction inwards. The first one runs from (4, 8) up to
    // (4, 6), curves round (4, 4) to (6, 4) and ends at (8, 4).
    const struct { qreal x, y, dx, dy; } corners[] = {{4, 4, 1, 1}, {20, 4, -1, 1}, {4, 20, 1, -1}, {20, 20, -1, -1}};
    for (const auto &k : corners) {
        lines.moveTo(at(k.x, k.y + 4 * k.dy));
        lines.lineTo(at(k.x, k.y + 2 * k.dy));
        lines.quadTo(at(k.x, k.y), at(k.x + 2 * k.dx, k.y));
        lines.lineTo(at(k.x + 4 * k.dx, k.y));
    }
    // The nose.
    lines.moveTo(at(12, 10));
    lines.lineTo(at(12, 13.2));
    lines.lineTo(at(11, 14.2));
    // The smile: from 0.28 rad, clockwise on screen, through pi - 0.56 rad.
    constexpr qreal degreesPerRadian = 180 / std::numbers::pi;
    const qreal r = 2.9 * u;
    const QRectF smile(12 * u - r, 14.2 * u - r, 2 * r, 2 * r);
    // Qt's angles grow anticlockwise, so the negative start lies about 16 degrees below the
    // right-hand end of the horizontal. The sweep of about -148 degrees passes the bottom and
    // stops 16 degrees below the left-hand end, which keeps the smile symmetric.
    lines.arcMoveTo(smile, -0.28 * degreesPerRadian);
    lines.arcTo(smile, -0.28 * degreesPerRadian, -(std::numbers::pi - 0.56) * degreesPerRadian);

    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this a brush would fill the open curves.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lines);

    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The eyes grow with the stroke rather than the grid: at side 24 the default stroke is 1.8 and
    // the eye radius 1.08.
    for (const QPointF &eye : {at(9, 10.5), at(15, 10.5)})
        painter.drawEllipse(eye, 0.6 * stroke, 0.6 * stroke);
}

} // namespace quillmar
