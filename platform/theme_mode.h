#pragma once

#include <QRgb>
#include <QString>

#include <optional>

namespace quillmar::platform {

class Preferences;

// The theme the user chose, stored by member name. The host reads it too: it shows the window
// in the chosen theme's background before the module is loaded.
enum class AppThemeMode { light, dark, system };

inline const QString kThemeModeKey = QStringLiteral("theme_mode_v1");

// The window's background in the dark and the light theme: the host's first frame and the
// module's `bg`, so that the window keeps its colour when the module's first frame follows.
inline constexpr QRgb kDarkBackground = 0xFF0A0B0E;
inline constexpr QRgb kLightBackground = 0xFFF2F4F8;

QString appThemeModeName(AppThemeMode mode);
// The member whose name equals the text exactly, or nothing.
std::optional<AppThemeMode> appThemeModeFromName(const QString &name);

// The stored choice: dark when nothing is stored, when the text names no member, or when the
// preferences cannot be read.
AppThemeMode storedThemeMode(Preferences &preferences);

// The desktop's light or dark setting, as the platform's palette reports it: Qt 6.4 has no
// colour-scheme hint of its own.
bool desktopPrefersDark();
// Whether the mode shows the dark theme; `system` follows the desktop.
bool showsDark(AppThemeMode mode);
// The background of the theme the stored choice shows.
QRgb storedThemeBackground(Preferences &preferences);

} // namespace quillmar::platform
