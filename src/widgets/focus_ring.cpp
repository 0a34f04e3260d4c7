/*
 * Fills a band along the inside of a control's shape to mark the focus, so nothing is painted
 * beyond the shape's edge.
 */
#include "widgets/focus_ring.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace quillmar {

namespace {

// The band of `shape` that lies within `inset` of its edge.
QPainterPath innerBand(const QPainterPath &shape, qreal inset)
{
    QPainterPathStroker stroker;
    // A stroke is centred on the edge, so twice the inset puts one inset inside; the intersection
    // drops the outer half.
    stroker.setWidth(2 * inset);
    stroker.setJoinStyle(Qt::RoundJoin);
    return shape.intersected(stroker.createStroke(shape));
}

} // namespace

void FocusRing::paint(QPainter &painter, const QPainterPath &shape, const AppColors &colors, Fill fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The wider white band goes first. The accent band then covers its outer 2 units and leaves
    // 1.5 of white inside.
    if (fill == Fill::accent)
        painter.fillPath(innerBand(shape, width + 1.5), Qt::white);
    painter.fillPath(innerBand(shape, width), colors.accent);
    painter.restore();
}

} // namespace quillmar
