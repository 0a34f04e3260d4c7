#pragma once

#include <QImage>

namespace quillmar {

// A copy of `source` blurred with a Gaussian of `sigma` logical pixels (three box blurs in a row),
// edges extended. Used once per backdrop, never per frame.
QImage blurredBackdrop(const QImage &source, qreal sigma);

} // namespace quillmar
