/*
 * Holds the colour values of the two appearances and the arithmetic for mixing colours and placing
 * gradients. Gradients are kept in alignment coordinates and become pixel coordinates in
 * AppGradient::within(), once the rectangle to paint is known.
 */
#include "theme/app_colors.h"

#include "platform/theme_mode.h"

namespace quillmar {

namespace {

QColor argb(QRgb value)
{
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore; translucent
    // tokens such as 0x24FFFFFF would turn opaque.
    return QColor::fromRgba(value);
}

// Maps an alignment coordinate (-1 to 1) into the rectangle.
QPointF withinRect(const QPointF &alignment, const QRectF &rect)
{
    // In a rectangle starting at x = 10 and 100 wide, the centre is 60, so -1 gives 10, 0 gives 60
    // and 1 gives 110.
    return {rect.center().x() + alignment.x() * rect.width() / 2, rect.center().y() + alignment.y() * rect.height() / 2};
}

} // namespace

QColor mixColors(const QColor &from, const QColor &to, qreal t)
{
    // From 0.2 to 0.6 at t = 0.25 a channel becomes 0.3. Nothing clamps t, so callers must keep it
    // within 0 to 1.
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

QLinearGradient AppGradient::within(const QRectF &rect) const
{
    // The ends are absolute coordinates, so a gradient made for one rectangle does not follow it
    // when it moves or resizes; ask again with the new one.
    QLinearGradient gradient(withinRect(begin, rect), withinRect(end, rect));
    for (const auto &[position, colour] : stops)
        gradient.setColorAt(position, colour);
    return gradient;
}

const AppColors &AppColors::dark()
{
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held. The initialisers must follow the declaration order of the fields, and a colour left
    // out would silently be an invalid QColor.
    static const AppColors colors{
        .brightness = Brightness::dark,
        .bg = argb(platform::kDarkBackground),
        .bgAlt = argb(0xFF0D0E12),
        .card = argb(0xFF14161C),
        .raised = argb(0xFF1B1E26),
        .sheet = argb(0xFF111319),
        .inputFill = argb(0xFF0A0B0E),
        .sidebar = argb(0xD10C0D11),
        .divider = argb(0x0DFFFFFF),
        .border = argb(0x12FFFFFF),
        .borderStrong = argb(0x24FFFFFF),
        .text1 = argb(0xFFEDF0F5),
        .text2 = argb(0xFF9096A2),
        .text3 = argb(0xFF5B616E),
        .text4 = argb(0xFF474D59),
        .accent = argb(0xFF3E6BFF),
        .accentDeep = argb(0xFF0031E4),
        .accentSoft = argb(0x243E6BFF),
        .accentText = argb(0xFF9BB0FF),
        .success = argb(0xFF2ED573),
        .successSoft = argb(0x242ED573),
        .danger = argb(0xFFFF5A52),
        .dangerSoft = argb(0x1FFF5A52),
        .warning = argb(0xFFFDB022),
        .warningSoft = argb(0x24FDB022),
        .shimmerBase = argb(0xFF14161C),
        .shimmerHighlight = argb(0xFF20242E),
        .trackOff = argb(0x24FFFFFF),
    };
    return colors;
}

const AppColors &AppColors::light()
{
    static const AppColors colors{
        .brightness = Brightness::light,
        .bg = argb(platform::kLightBackground),
        .bgAlt = argb(0xFFE9EDF7),
        .card = argb(0xFFFFFFFF),
        .raised = argb(0xFFFFFFFF),
        .sheet = argb(0xFFFFFFFF),
        .inputFill = argb(0xFFFFFFFF),
        .sidebar = argb(0xD1FFFFFF),
        .divider = argb(0x0F000000),
        .border = argb(0x14000000),
        .borderStrong = argb(0x24000000),
        .text1 = argb(0xFF10131A),
        .text2 = argb(0xFF5B616E),
        .text3 = argb(0xFF767D8B),
        .text4 = argb(0xFF9AA1AD),
        .accent = argb(0xFF0031E4),
        .accentDeep = argb(0xFF0026B4),
        .accentSoft = argb(0x140031E4),
        .accentText = argb(0xFF0031E4),
        .success = argb(0xFF12A150),
        .successSoft = argb(0x1A12A150),
        .danger = argb(0xFFDD342C),
        .dangerSoft = argb(0x14DD342C),
        .warning = argb(0xFFB7791F),
        .warningSoft = argb(0x1AB7791F),
        .shimmerBase = argb(0xFFE6E9F0),
        .shimmerHighlight = argb(0xFFF4F6FA),
        .trackOff = argb(0x29000000),
    };
    return colors;
}

AppGradient AppColors::accentGradient() const
{
    // Both ends have x = 0, the middle, so the colour changes only from top to bottom.
    return {.begin = {0, -1}, .end = {0, 1}, .stops = {{0, accent}, {1, accentDeep}}};
}

AppGradient AppColors::accentGradientDiagonal() const
{
    // The ends sit slightly inside the corners: in a rectangle 100 wide, x runs from 10 to 90
    // while y covers the full height.
    return {.begin = {-0.8, -1.0}, .end = {0.8, 1.0}, .stops = {{0, accent}, {1, accentDeep}}};
}

const AppColors &AppColors::lerp(const AppColors &from, const AppColors &to, qreal t)
{
    // The result refers to one of the arguments, so neither may be a temporary that dies before
    // the result is used.
    return t < 0.5 ? from : to;
}

} // namespace quillmar
