#include "screens/approval/backdrop_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillmar {

namespace {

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

// One box blur of `radius` along each line of `length` pixels, `step` apart; lines start
// `lineStep` apart. Pixels beyond the ends repeat the edge pixel.
void boxBlur(QRgb *pixels, int lines, int length, qsizetype lineStep, qsizetype step, int radius, std::vector<QRgb> &line)
{
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        QRgb *start = pixels + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[i] = start[i * step];
        const auto at = [&](int i) { return line[std::clamp(i, 0, length - 1)]; };
        std::array<int, 4> sum{};
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = at(i);
            sum[0] += qAlpha(p);
            sum[1] += qRed(p);
            sum[2] += qGreen(p);
            sum[3] += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            start[i * step] = qRgba((sum[1] + radius) / window, (sum[2] + radius) / window, (sum[3] + radius) / window,
                                    (sum[0] + radius) / window);
            const QRgb enter = at(i + radius + 1);
            const QRgb leave = at(i - radius);
            sum[0] += qAlpha(enter) - qAlpha(leave);
            sum[1] += qRed(enter) - qRed(leave);
            sum[2] += qGreen(enter) - qGreen(leave);
            sum[3] += qBlue(enter) - qBlue(leave);
        }
    }
}

} // namespace

QImage blurredBackdrop(const QImage &source, qreal sigma)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0 || sigma <= 0)
        return image;
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    std::vector<QRgb> line(std::size_t(std::max(width, height)));
    for (const int box : boxWidths(sigma * image.devicePixelRatio())) {
        const int radius = (box - 1) / 2;
        boxBlur(pixels, height, width, stride, 1, radius, line);
        boxBlur(pixels, width, height, 1, stride, radius, line);
    }
    return image;
}

} // namespace quillmar
