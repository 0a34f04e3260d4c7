/*
 * Builds a theme from a colour set: the constructor keeps the set's address, translates its tokens
 * into a Qt palette and takes the default font from the body text style. Palette and font are
 * computed once and copied with the theme, while colours are read through the pointer. The set
 * must therefore outlive the theme and all its copies.
 */
#include "theme/app_theme.h"

namespace quillmar {

namespace {

// Qt's widgets read roles of a palette, not tokens; each role takes the token that plays the
// same part. Roles with no token of their own (the bevel shades) come from the border tokens.
QPalette paletteFor(const AppColors &c)
{
    // Highlighted and bright text stay white in both themes; the field and button fills below use
    // tokens in the dark theme and fixed opaque colours in the light one.
    const QColor white(Qt::white);
    const QColor fieldFill = c.isDark() ? c.inputFill : QColor::fromRgba(0xFFF6F7FB);
    const QColor buttonFill = c.isDark() ? c.raised : QColor::fromRgba(0xFFEDEFF5);

    QPalette palette;
    // Qt looks colours up by group, so each role is written for all three; an inactive window then
    // looks the same as an active one.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, c.bg);
        palette.setColor(group, QPalette::WindowText, c.text1);
        palette.setColor(group, QPalette::Base, fieldFill);
        palette.setColor(group, QPalette::AlternateBase, c.bgAlt);
        palette.setColor(group, QPalette::Text, c.text1);
        palette.setColor(group, QPalette::PlaceholderText, c.text3);
        palette.setColor(group, QPalette::Button, buttonFill);
        palette.setColor(group, QPalette::ButtonText, c.text1);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::Highlight, c.accent);
        palette.setColor(group, QPalette::HighlightedText, white);
        palette.setColor(group, QPalette::Link, c.accent);
        palette.setColor(group, QPalette::LinkVisited, c.accentDeep);
        palette.setColor(group, QPalette::ToolTipBase, c.raised);
        palette.setColor(group, QPalette::ToolTipText, c.text1);
        palette.setColor(group, QPalette::Light, c.borderStrong);
        palette.setColor(group, QPalette::Midlight, c.border);
        palette.setColor(group, QPalette::Mid, c.divider);
        palette.setColor(group, QPalette::Dark, c.borderStrong);
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 0x66));
    }
    // Has to follow the loop, which also gave the disabled group text1: these three roles are
    // overwritten with the fainter text3, so disabled text differs from enabled text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.text3);
    return palette;
}

} // namespace

// The font carries the size, weight and spacing of bodyMedium but not its line height, which a
// QFont can't hold.
AppTheme::AppTheme(const AppColors &colors)
    : m_colors(&colors), m_palette(paletteFor(colors)), m_defaultFont(TextStyle::of(TextRole::bodyMedium).font())
{
}

AppTheme AppTheme::dark()
{
    return AppTheme(AppColors::dark());
}

AppTheme AppTheme::light()
{
    return AppTheme(AppColors::light());
}

} // namespace quillmar
