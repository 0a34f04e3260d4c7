/*
 * Turns the stored theme name into a mode, the mode into a light or dark decision, and that into a
 * background colour. The desktop palette is asked afresh on each call and only for the system
 * mode.
 */
#include "theme_mode.h"

#include "platform_logging.h"
#include "preferences.h"

#include <QGuiApplication>
#include <QPalette>

namespace quillmar::platform {

QString appThemeModeName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::system:
        return QStringLiteral("system");
    }
    Q_UNREACHABLE();
}

std::optional<AppThemeMode> appThemeModeFromName(const QString &name)
{
    // Comparing against appThemeModeName keeps both directions in step; a mode left out of this
    // list reads as unknown.
    for (const auto mode : {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::system}) {
        if (appThemeModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

AppThemeMode storedThemeMode(Preferences &preferences)
{
    try {
        // An unknown name such as "blue" becomes dark here; a missing one falls through to the
        // same default below.
        if (const auto name = preferences.getString(kThemeModeKey))
            return appThemeModeFromName(*name).value_or(AppThemeMode::dark);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform) << "the theme setting cannot be read:" << error.what();
    }
    return AppThemeMode::dark;
}

bool desktopPrefersDark()
{
    const QPalette palette = QGuiApplication::palette();
    // A window of lightness 40 under text of 230 counts as dark; equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool showsDark(AppThemeMode mode)
{
    return mode == AppThemeMode::dark || (mode == AppThemeMode::system && desktopPrefersDark());
}

QRgb storedThemeBackground(Preferences &preferences)
{
    return showsDark(storedThemeMode(preferences)) ? kDarkBackground : kLightBackground;
}

} // namespace quillmar::platform
