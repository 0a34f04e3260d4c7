#pragma once

#include <QEasingCurve>

namespace quillmar::AppCurves {

// The standard motion curves, as cubic Béziers from (0, 0) to (1, 1).
QEasingCurve easeOut();        // control points (0, 0) and (0.58, 1)
QEasingCurve easeInOut();      // (0.42, 0) and (0.58, 1)
QEasingCurve easeOutBack();    // (0.175, 0.885) and (0.32, 1.275): a slight overshoot
QEasingCurve fastOutSlowIn();  // (0.4, 0) and (0.2, 1)

} // namespace quillmar::AppCurves
