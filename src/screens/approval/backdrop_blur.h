#pragma once

#include <QImage>

namespace quillmar {

// A copy of `source`, at its size, blurred with a Gaussian of `sigma` logical pixels (three box
// blurs in a row at half the resolution), edges extended. It takes longer than a frame: made once
// per backdrop, on a worker.
QImage blurredBackdrop(const QImage &source, qreal sigma);

} // namespace quillmar
