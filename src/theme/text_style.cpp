/*
 * Turns a role of the text scale into a style, and a style into a QFont. The colour is stored as a
 * pointer to a member of AppColors, not as a value, so the same style serves both themes and is
 * resolved against a set only when needed. The font leaves out line height and colour; code that
 * draws text must apply those itself.
 */
#include "theme/text_style.h"

#include <cmath>

namespace quillmar {

// Fields left out of an initialiser keep the struct's defaults: the sans family, no extra spacing
// and the font's own line height.
TextStyle TextStyle::of(TextRole role)
{
    using C = AppColors;
    // There is no default case, so a compiler can warn when a new role has no style.
    switch (role) {
    case TextRole::displaySmall:
        // Spacing is in pixels, not a share of the size: -0.9 at size 30 is 3 percent, and must be
        // changed along with the size.
        return {.size = 30, .weight = 700, .letterSpacing = -0.9, .lineHeight = 1.12, .colour = &C::text1};
    case TextRole::headlineMedium:
        return {.size = 26, .weight = 700, .letterSpacing = -0.65, .lineHeight = 1.15, .colour = &C::text1};
    case TextRole::headlineSmall:
        return {.size = 25, .weight = 700, .letterSpacing = -0.5, .lineHeight = 1.18, .colour = &C::text1};
    case TextRole::titleLarge:
        return {.size = 23, .weight = 700, .letterSpacing = -0.46, .colour = &C::text1};
    case TextRole::titleMedium:
        return {.size = 19, .weight = 700, .letterSpacing = -0.2, .colour = &C::text1};
    case TextRole::titleSmall:
        return {.size = 15, .weight = 600, .colour = &C::text1};
    case TextRole::bodyLarge:
        return {.size = 14.5, .weight = 400, .lineHeight = 1.6, .colour = &C::text2};
    case TextRole::bodyMedium:
        return {.size = 13.5, .weight = 400, .lineHeight = 1.55, .colour = &C::text2};
    case TextRole::bodySmall:
        return {.size = 12.5, .weight = 400, .lineHeight = 1.5, .colour = &C::text3};
    case TextRole::labelLarge:
        return {.size = 15, .weight = 600, .colour = &C::text1};
    case TextRole::labelMedium:
        return {.size = 13, .weight = 600, .colour = &C::text1};
    case TextRole::labelSmall:
        return {.size = 11, .weight = 700, .letterSpacing = 1.1, .colour = &C::text4};
    }
    Q_UNREACHABLE();
}

QFont TextStyle::font() const
{
    QFont font = AppFonts::font(family, size, weight);
    // Qt keeps spacing in 64ths of a pixel and cuts toward zero: hand it the nearest 64th.
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, std::round(*letterSpacing * 64) / 64);
    return font;
}

} // namespace quillmar
