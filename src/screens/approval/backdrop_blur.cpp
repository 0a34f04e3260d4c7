#include "screens/approval/backdrop_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillmar {

namespace {

// A blur this wide loses nothing to half the resolution, and the work drops to a quarter.
constexpr int downscale = 2;

// The widths of three box blurs that together come close to a Gaussian of sigma.
std::array<int, 3> boxWidths(qreal sigma)
{
    constexpr int n = 3;
    int lower = static_cast<int>(std::floor(std::sqrt(12 * sigma * sigma / n + 1)));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int lowerCount =
        static_cast<int>(std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4)));
    return {lowerCount > 0 ? lower : upper, lowerCount > 1 ? lower : upper, lowerCount > 2 ? lower : upper};
}

// One box blur of `radius` along each of `lines` lines of `length` pixels, `step` apart; lines
// start `lineStep` apart. Pixels beyond the ends repeat the edge pixel. `padded` is scratch.
void boxBlur(QRgb *pixels, int lines, int length, qsizetype lineStep, qsizetype step, int radius,
             std::vector<QRgb> &padded)
{
    const int window = 2 * radius + 1;
    const int half = window / 2;
    padded.resize(std::size_t(length + 2 * radius));
    for (int l = 0; l < lines; ++l) {
        QRgb *start = pixels + l * lineStep;
        for (int i = 0; i < radius; ++i) {
            padded[i] = start[0];
            padded[std::size_t(radius + length + i)] = start[(length - 1) * step];
        }
        for (int i = 0; i < length; ++i)
            padded[std::size_t(radius + i)] = start[i * step];
        unsigned a = 0, r = 0, g = 0, b = 0;
        for (int i = 0; i < window; ++i) {
            const QRgb p = padded[i];
            a += qAlpha(p);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            start[i * step] = qRgba(int((r + half) / window), int((g + half) / window), int((b + half) / window),
                                    int((a + half) / window));
            if (i + 1 == length)
                break;
            const QRgb enter = padded[std::size_t(i + window)];
            const QRgb leave = padded[std::size_t(i)];
            a += qAlpha(enter) - qAlpha(leave);
            r += qRed(enter) - qRed(leave);
            g += qGreen(enter) - qGreen(leave);
            b += qBlue(enter) - qBlue(leave);
        }
    }
}

} // namespace

QImage blurredBackdrop(const QImage &source, qreal sigma)
{
    if (source.isNull() || sigma <= 0)
        return source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = source.devicePixelRatio();
    QImage image = source
                       .scaled(std::max(1, source.width() / downscale), std::max(1, source.height() / downscale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    std::vector<QRgb> padded;
    for (const int box : boxWidths(sigma * ratio / downscale)) {
        const int radius = (box - 1) / 2;
        boxBlur(pixels, image.height(), image.width(), stride, 1, radius, padded);
        boxBlur(pixels, image.width(), image.height(), 1, stride, radius, padded);
    }
    QImage full = image.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    full.setDevicePixelRatio(ratio);
    return full;
}

} // namespace quillmar
