/*
 * Turns theme modes into names and back; the preferences keep the theme under these names, so
 * changing one makes themes already stored unreadable.
 */
#include "app/app_theme_mode.h"

namespace quillmar {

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
    // Searches by appThemeModeName(), so "dark" gives dark and "Dark" gives nothing.
    for (const auto mode : {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::system}) {
        if (appThemeModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace quillmar
