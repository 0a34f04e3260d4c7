#pragma once

#include "theme/app_fonts.h"
#include "theme/color_ref.h"

#include <QFont>

#include <optional>

namespace quillmar {

// The twelve roles of the text scale that screens name.
enum class TextRole {
    displaySmall,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

// How a run of text looks: sizes in logical pixels, the line height as a multiple of the size
// (none: the font's own), the colour as a token so it follows theme changes.
struct TextStyle {
    QString family = AppFonts::sans;
    qreal size = 14;
    int weight = 400;
    std::optional<qreal> letterSpacing{};
    std::optional<qreal> lineHeight{};
    ColorRef colour = &AppColors::text1;

    static TextStyle of(TextRole role);

    QFont font() const;

    TextStyle withColour(ColorRef value) const
    {
        TextStyle copy = *this;
        copy.colour = value;
        return copy;
    }

    bool operator==(const TextStyle &) const = default;
};

} // namespace quillmar
