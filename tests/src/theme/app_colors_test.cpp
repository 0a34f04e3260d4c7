/*
 * Pins both colour sets to literal values, then checks what is built on them: the accent gradients
 * and the choice of a set during a theme change. Member pointers let one table row read the same
 * token from the dark and the light set. Where it matters which set came back, and not just what
 * it holds, the tests compare addresses, so dark() and light() must keep handing out the same two
 * objects.
 */
#include "theme/app_colors.h"

#include "themed_host.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(AppColors, HoldsEveryTokenOfBothSets)
{
    const struct {
        const char *name;
        // Used as `AppColors::dark().*t.token`, which reads this member from whichever set stands
        // on the left.
        QColor AppColors::*token;
        // Written as 0xAARRGGBB, so divider's 0x0DFFFFFF is white at alpha 13 of 255.
        QRgb dark;
        QRgb light;
    } tokens[] = {
        {"bg", &AppColors::bg, 0xFF0A0B0E, 0xFFF2F4F8},
        {"bgAlt", &AppColors::bgAlt, 0xFF0D0E12, 0xFFE9EDF7},
        {"card", &AppColors::card, 0xFF14161C, 0xFFFFFFFF},
        {"raised", &AppColors::raised, 0xFF1B1E26, 0xFFFFFFFF},
        {"sheet", &AppColors::sheet, 0xFF111319, 0xFFFFFFFF},
        {"inputFill", &AppColors::inputFill, 0xFF0A0B0E, 0xFFFFFFFF},
        {"sidebar", &AppColors::sidebar, 0xD10C0D11, 0xD1FFFFFF},
        {"divider", &AppColors::divider, 0x0DFFFFFF, 0x0F000000},
        {"border", &AppColors::border, 0x12FFFFFF, 0x14000000},
        {"borderStrong", &AppColors::borderStrong, 0x24FFFFFF, 0x24000000},
        {"text1", &AppColors::text1, 0xFFEDF0F5, 0xFF10131A},
        {"text2", &AppColors::text2, 0xFF9096A2, 0xFF5B616E},
        {"text3", &AppColors::text3, 0xFF5B616E, 0xFF767D8B},
        {"text4", &AppColors::text4, 0xFF474D59, 0xFF9AA1AD},
        {"accent", &AppColors::accent, 0xFF3E6BFF, 0xFF0031E4},
        {"accentDeep", &AppColors::accentDeep, 0xFF0031E4, 0xFF0026B4},
        {"accentSoft", &AppColors::accentSoft, 0x243E6BFF, 0x140031E4},
        {"accentText", &AppColors::accentText, 0xFF9BB0FF, 0xFF0031E4},
        {"success", &AppColors::success, 0xFF2ED573, 0xFF12A150},
        {"successSoft", &AppColors::successSoft, 0x242ED573, 0x1A12A150},
        {"danger", &AppColors::danger, 0xFFFF5A52, 0xFFDD342C},
        {"dangerSoft", &AppColors::dangerSoft, 0x1FFF5A52, 0x14DD342C},
        {"warning", &AppColors::warning, 0xFFFDB022, 0xFFB7791F},
        {"warningSoft", &AppColors::warningSoft, 0x24FDB022, 0x1AB7791F},
        {"shimmerBase", &AppColors::shimmerBase, 0xFF14161C, 0xFFE6E9F0},
        {"shimmerHighlight", &AppColors::shimmerHighlight, 0xFF20242E, 0xFFF4F6FA},
        {"trackOff", &AppColors::trackOff, 0x24FFFFFF, 0x29000000},
    };
    // 27 tokens: one row each, so a token missing from the table is noticed here.
    static_assert(std::size(tokens) == 27);
    for (const auto &t : tokens) {
        SCOPED_TRACE(t.name);
        // fromRgba keeps the alpha byte. The plain QColor(QRgb) constructor would drop it, and
        // translucent tokens such as sidebar would be compared as opaque ones.
        EXPECT_EQ(AppColors::dark().*t.token, QColor::fromRgba(t.dark));
        EXPECT_EQ(AppColors::light().*t.token, QColor::fromRgba(t.light));
    }
    EXPECT_EQ(AppColors::dark().brightness, AppColors::Brightness::dark);
    EXPECT_EQ(AppColors::light().brightness, AppColors::Brightness::light);
    EXPECT_EQ(deviceNoun, "computer");
}

TEST(AppColors, DerivesTheAccentGradientsWithinAShape)
{
    const AppColors &c = AppColors::dark();
    // Neither at the origin nor square, so a gradient that forgets the offset or swaps the axes
    // misses the expected points. The centre is (110, 70).
    const QRectF shape(10, 20, 200, 100);

    const QLinearGradient vertical = c.accentGradient().within(shape);
    EXPECT_EQ(vertical.start(), QPointF(110, 20));   // top centre
    EXPECT_EQ(vertical.finalStop(), QPointF(110, 120));   // bottom centre
    const QGradientStops stops = vertical.stops();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops.first().second, c.accent);
    EXPECT_EQ(stops.last().second, c.accentDeep);

    const QLinearGradient diagonal = AppColors::light().accentGradientDiagonal().within(shape);
    // Fractions count from the centre in half extents: x is 110 - 0.8 * 100 = 30 and y is 70 - 1.0
    // * 50 = 20. The other end is 110 + 80 = 190 and 70 + 50 = 120.
    EXPECT_EQ(diagonal.start(), QPointF(30, 20));    // (-0.8, -1.0)
    EXPECT_EQ(diagonal.finalStop(), QPointF(190, 120));   // (0.8, 1.0)
    EXPECT_EQ(diagonal.stops().first().second, AppColors::light().accent);
}

TEST(AppColors, InterpolationSwitchesWholeSetsAtHalfWay)
{
    const AppColors &dark = AppColors::dark();
    const AppColors &light = AppColors::light();
    // 0.4999 and 0.5 pin the boundary from both sides, with 0.5 itself belonging to the target
    // set. Equal addresses also prove that no third, mixed set is made.
    for (const qreal t : {0.0, 0.25, 0.4999})
        EXPECT_EQ(&AppColors::lerp(dark, light, t), &dark) << t;
    for (const qreal t : {0.5, 0.75, 1.0})
        EXPECT_EQ(&AppColors::lerp(dark, light, t), &light) << t;
}
