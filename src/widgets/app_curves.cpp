/*
 * Builds each easing curve as a Bézier spline of one segment.
 */
#include "widgets/app_curves.h"

#include <QPointF>

namespace quillmar::AppCurves {

namespace {

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly and must end at (1, 1), where an easing curve
    // finishes.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve easeOut()
{
    return cubic(0, 0, 0.58, 1);
}

QEasingCurve easeInOut()
{
    return cubic(0.42, 0, 0.58, 1);
}

QEasingCurve easeOutBack()
{
    return cubic(0.175, 0.885, 0.32, 1.275);
}

QEasingCurve fastOutSlowIn()
{
    return cubic(0.4, 0, 0.2, 1);
}

} // namespace quillmar::AppCurves
