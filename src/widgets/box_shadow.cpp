/*
 * Draws a soft shadow by rasterising a rounded rectangle into an alpha mask, blurring it with
 * three box blurs and tinting the result. BoxShadow::paint works out the shape, corner radius and
 * sigma, then asks shadowPixmap for the picture, which comes from QPixmapCache if the same shadow
 * is still held there. A shadow without blur skips all that and is filled as a path. The pixmap
 * carries a margin of three sigma around the shape, and paint has to take off that same margin
 * when it places the pixmap.
 */
#include "widgets/box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <array>
#include <cmath>
#include <vector>

namespace quillmar {

namespace {

// The Gaussian that a blur radius stands for.
qreal sigmaOf(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Three box blurs in a row come close to a Gaussian of sigma; these are their widths.
std::array<int, 3> boxWidths(qreal sigma)
{
    // Widths stay odd so that a box has a centre pixel. For sigma 2.81 the square root gives 5.71,
    // so lower is 5 and upper 7; lowerCount rounds 2.05 to 2, and the result is {5, 5, 7}.
    constexpr int n = 3;
    int lower = static_cast<int>(std::floor(std::sqrt(12 * sigma * sigma / n + 1)));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int lowerCount = static_cast<int>(std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4)));
    return {lowerCount > 0 ? lower : upper, lowerCount > 1 ? lower : upper, lowerCount > 2 ? lower : upper};
}

// One box blur of `radius` along rows (step 1) or columns (step = stride) of an alpha plane.
void boxBlur(std::vector<float> &plane, int width, int height, int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    // A copy of the line, because the plane is overwritten while the running sum still has to
    // subtract original values.
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const int base = alongRows ? l * width : l;
        for (int i = 0; i < length; ++i)
            line[i] = plane[base + i * step];
        float sum = 0;
        // Samples past either end count as zero while the divisor stays 2 * radius + 1. With
        // radius 2 the sum starts as samples 0 to 2; the first move adds sample 3, and sample 0
        // leaves after position 2 is written.
        for (int i = 0; i <= radius && i < length; ++i)
            sum += line[i];
        for (int i = 0; i < length; ++i) {
            plane[base + i * step] = sum * scale;
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length)
                sum += line[enter];
            if (leave >= 0)
                sum -= line[leave];
        }
    }
}

// The margin is not part of the cache key because the caller derives it from sigma, which is.
// Another input that changes the pixels has to join the key, or a cached picture made for other
// values would be returned.
QPixmap shadowPixmap(QSizeF size, qreal cornerRadius, qreal sigma, const QColor &colour, qreal ratio, int margin)
{
    const int width = static_cast<int>(std::ceil((size.width() + 2 * margin) * ratio));
    const int height = static_cast<int>(std::ceil((size.height() + 2 * margin) * ratio));
    const QString key = QStringLiteral("quillmar-shadow-%1x%2-%3-%4-%5-%6")
                            .arg(width).arg(height).arg(cornerRadius).arg(sigma).arg(colour.rgba(), 8, 16).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask's rows are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius, cornerRadius);
        painter.fillPath(shape, Qt::black);
    }
    std::vector<float> plane(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            plane[std::size_t(y) * width + x] = row[x];
    }
    // The blur runs on device pixels, so sigma is scaled by the ratio; floats keep the fractions
    // through all six passes.
    for (const int box : boxWidths(sigma * ratio)) {
        const int radius = (box - 1) / 2;
        boxBlur(plane, width, height, radius, true);
        boxBlur(plane, width, height, radius, false);
    }

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Rounding in the running sum can leave values slightly outside 0 to 255.
            const qreal coverage = qBound(0.0f, plane[std::size_t(y) * width + x], 255.0f) / 255.0;
            QColor pixel = colour;
            pixel.setAlphaF(colour.alphaF() * coverage);
            row[x] = qPremultiply(pixel.rgba());
        }
    }
    pixmap = QPixmap::fromImage(std::move(image));
    // Makes the pixmap draw at its logical size: 264 device pixels at ratio 2 cover 132 units.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

qreal BoxShadow::reach() const
{
    // Blur 8 gives sigma 5.12 and so 16; with spread 2 and offset (0, 4) the reach is 22. A
    // negative spread is not subtracted.
    return std::ceil(3 * sigmaOf(blurRadius)) + qMax(0.0, spread) + qMax(qAbs(offset.x()), qAbs(offset.y()));
}

void BoxShadow::paint(QPainter &painter, const QRectF &rect, qreal cornerRadius) const
{
    const QRectF shape = rect.adjusted(-spread, -spread, spread, spread).translated(offset);
    if (shape.isEmpty() || colour.alpha() == 0)
        return;
    // A negative spread can exceed the corner radius, which then becomes square rather than
    // negative.
    const qreal radius = qMax(0.0, cornerRadius + spread);
    const qreal sigma = sigmaOf(blurRadius);
    if (sigma <= 0) {
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        painter.fillPath(path, colour);
        return;
    }
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = shadowPixmap(shape.size(), radius, sigma, colour, ratio, margin);
    painter.drawPixmap(shape.topLeft() - QPointF(margin, margin), pixmap);
}

} // namespace quillmar
