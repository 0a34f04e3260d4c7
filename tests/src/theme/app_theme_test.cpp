/*
 * Checks what an AppTheme derives from its colour set: text styles and their colours, the fonts
 * behind them, and the QPalette that plain Qt widgets draw with. The styles are followed down to
 * the QFont, and QFontInfo then tells which face Qt really matched, because asking for a font
 * never fails by itself. Expected values are written out as literals, except for colours that must
 * equal a token, which are compared with the theme's own set.
 */
#include "theme/app_theme.h"

#include "themed_host.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace quillmar;

// Both themes run through the same rows: sizes, weights and spacing must not differ between them,
// while the colour is looked up in each theme's own set.
TEST(AppTheme, TextScaleMatchesTheRoles)
{
    const struct {
        TextRole role;
        const char *name;
        qreal size;
        int weight;
        // Empty means that the role sets no value of its own, which the comparison below keeps
        // apart from an explicit 0.
        std::optional<qreal> letterSpacing;
        std::optional<qreal> lineHeight;
        QColor AppColors::*colour;
    } roles[] = {
        {TextRole::displaySmall, "display small", 30, 700, -0.9, 1.12, &AppColors::text1},
        {TextRole::headlineMedium, "headline medium", 26, 700, -0.65, 1.15, &AppColors::text1},
        {TextRole::headlineSmall, "headline small", 25, 700, -0.5, 1.18, &AppColors::text1},
        {TextRole::titleLarge, "title large", 23, 700, -0.46, {}, &AppColors::text1},
        {TextRole::titleMedium, "title medium", 19, 700, -0.2, {}, &AppColors::text1},
        {TextRole::titleSmall, "title small", 15, 600, {}, {}, &AppColors::text1},
        {TextRole::bodyLarge, "body large", 14.5, 400, {}, 1.6, &AppColors::text2},
        {TextRole::bodyMedium, "body medium", 13.5, 400, {}, 1.55, &AppColors::text2},
        {TextRole::bodySmall, "body small", 12.5, 400, {}, 1.5, &AppColors::text3},
        {TextRole::labelLarge, "label large", 15, 600, {}, {}, &AppColors::text1},
        {TextRole::labelMedium, "label medium", 13, 600, {}, {}, &AppColors::text1},
        {TextRole::labelSmall, "label small", 11, 700, 1.1, {}, &AppColors::text4},
    };
    for (const AppTheme &theme : {AppTheme::dark(), AppTheme::light()}) {
        for (const auto &r : roles) {
            SCOPED_TRACE(r.name);
            const TextStyle style = theme.textStyle(r.role);
            EXPECT_EQ(style.family, "IBMPlexSans");
            EXPECT_EQ(style.size, r.size);
            EXPECT_EQ(style.weight, r.weight);
            EXPECT_EQ(style.letterSpacing, r.letterSpacing);
            EXPECT_EQ(style.lineHeight, r.lineHeight);
            EXPECT_EQ(theme.textColour(r.role), theme.colors().*r.colour);

            // The font keeps the fractional size and the spacing, in logical pixels.
            const QFont font = style.font();
            // QFont stores points, so dividing by the factor leads back to the logical pixels of
            // the table. pointSizeF is needed here because pointSize would round 14.5 to a whole
            // number.
            EXPECT_DOUBLE_EQ(font.pointSizeF() / AppFonts::pointsPerPixel, r.size);
            if (r.letterSpacing) {
                // A QFont starts out with percentage spacing, where -0.9 would not mean pixels.
                // Roles without spacing may keep that type, hence the condition.
                EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
            }
            // Half of one 64th is the most that rounding to the nearest step can move a value. A
            // role without spacing must leave the font at 0.
            EXPECT_NEAR(font.letterSpacing(), r.letterSpacing.value_or(0), 1.0 / 128);   // Qt keeps 64ths
        }
    }
}

TEST(AppTheme, FontsResolveToTheBundledFaces)
{
    const struct {
        QString family;
        int weight;
        const char *resolved;
    } faces[] = {
        {AppFonts::sans, 400, "IBM Plex Sans"}, {AppFonts::sans, 500, "IBM Plex Sans"},
        {AppFonts::sans, 600, "IBM Plex Sans"}, {AppFonts::sans, 700, "IBM Plex Sans"},
        {AppFonts::mono, 400, "IBM Plex Mono"}, {AppFonts::mono, 600, "IBM Plex Mono"},
    };
    for (const auto &f : faces) {
        SCOPED_TRACE(f.family.toStdString() + " " + std::to_string(f.weight));
        const QFontInfo info(AppFonts::font(f.family, 14.5, f.weight));
        // Qt silently substitutes another family when the wanted one is not there, so the matched
        // family has to be asked for. The weight below is checked for the same reason: a missing
        // face would be replaced by a neighbouring one.
        EXPECT_EQ(info.family(), f.resolved);
        EXPECT_EQ(info.weight(), f.weight);
    }
    EXPECT_TRUE(QFontInfo(AppFonts::font(AppFonts::mono, 15)).fixedPitch());
    // The names views use also work as plain family names.
    AppFonts::ensureLoaded();
    // These fonts are built from the bare name, without AppFonts::font, so the faces have to be
    // registered by ensureLoaded first.
    EXPECT_EQ(QFontInfo(QFont(AppFonts::sans)).family(), "IBM Plex Sans");
    EXPECT_EQ(QFontInfo(QFont(AppFonts::mono)).family(), "IBM Plex Mono");
    // Half a pixel more is a wider text, not rounded away.
    const QString sample = QStringLiteral("Approvals for your entire stack");
    // Fails if 14.5 is rounded down to 14 anywhere on the way, as both texts would then be equally
    // wide.
    EXPECT_GT(QFontMetricsF(AppFonts::font(AppFonts::sans, 14.5)).horizontalAdvance(sample),
              QFontMetricsF(AppFonts::font(AppFonts::sans, 14)).horizontalAdvance(sample));
}

TEST(AppTheme, PaletteAndDefaultsComeFromTheSet)
{
    // The two fills are literals because they do not follow one token in both themes. Dark uses
    // the values of inputFill and raised, but in light those tokens are pure white while the
    // palette holds 0xFFF6F7FB and 0xFFEDEFF5.
    const struct {
        const char *name;
        AppTheme theme;
        QRgb fieldFill;
        QRgb buttonFill;
    } themes[] = {
        {"dark", AppTheme::dark(), 0xFF0A0B0E, 0xFF1B1E26},
        {"light", AppTheme::light(), 0xFFF6F7FB, 0xFFEDEFF5},
    };
    for (const auto &t : themes) {
        SCOPED_TRACE(t.name);
        const AppColors &c = t.theme.colors();
        const QPalette &palette = t.theme.palette();
        EXPECT_EQ(palette.color(QPalette::Window), c.bg);
        EXPECT_EQ(palette.color(QPalette::WindowText), c.text1);
        EXPECT_EQ(palette.color(QPalette::Text), c.text1);
        EXPECT_EQ(palette.color(QPalette::PlaceholderText), c.text3);
        EXPECT_EQ(palette.color(QPalette::Highlight), c.accent);
        EXPECT_EQ(palette.color(QPalette::Link), c.accent);
        EXPECT_EQ(palette.color(QPalette::Base), QColor::fromRgba(t.fieldFill));
        EXPECT_EQ(palette.color(QPalette::Button), QColor::fromRgba(t.buttonFill));
        EXPECT_EQ(palette.color(QPalette::Mid), c.divider);
        EXPECT_EQ(t.theme.iconColour(), c.text2);
        EXPECT_EQ(t.theme.dividerColour(), c.divider);
        EXPECT_EQ(QFontInfo(t.theme.defaultFont()).family(), "IBM Plex Sans");
    }
}
