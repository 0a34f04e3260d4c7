#pragma once

#include "theme/app_colors.h"
#include "theme/text_style.h"

#include <QFont>
#include <QPalette>

namespace quillmar {

// One of the program's two themes, built from a colour set: the text scale, the palette and
// defaults that Qt's own widgets draw with, the icon and divider defaults.
class AppTheme {
public:
    static AppTheme dark();
    static AppTheme light();

    const AppColors &colors() const { return *m_colors; }

    // The role's style; its colour is a token of this theme's set.
    TextStyle textStyle(TextRole role) const { return TextStyle::of(role); }
    QColor textColour(TextRole role) const { return textStyle(role).colour.resolve(colors()); }

    const QPalette &palette() const { return m_palette; }
    const QFont &defaultFont() const { return m_defaultFont; }
    QColor iconColour() const { return m_colors->text2; }
    QColor dividerColour() const { return m_colors->divider; }
    static constexpr int dividerThickness = 1;

private:
    explicit AppTheme(const AppColors &colors);

    const AppColors *m_colors;
    QPalette m_palette;
    QFont m_defaultFont;
};

} // namespace quillmar
