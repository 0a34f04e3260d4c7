#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillmar {

// A blurred shadow of a rounded rectangle: blur radius, spread (grows or shrinks the shape) and
// offset as box shadows give them.
struct BoxShadow {
    QColor colour{};
    qreal blurRadius = 0;
    qreal spread = 0;
    QPointF offset{};

    // How far the shadow reaches beyond the rectangle it belongs to, on each side.
    qreal reach() const;

    void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius) const;
};

} // namespace quillmar
