#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// The theme the user chose; stored by member name.
enum class AppThemeMode { light, dark, system };

QString appThemeModeName(AppThemeMode mode);
// The member whose name equals the text exactly, or nothing.
std::optional<AppThemeMode> appThemeModeFromName(const QString &name);

} // namespace quillmar
