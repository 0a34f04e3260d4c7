#pragma once

#include "platform/theme_mode.h"

namespace quillmar {

// The host reads the stored theme too, so its one definition is the platform's.
using platform::AppThemeMode;
using platform::appThemeModeFromName;
using platform::appThemeModeName;

} // namespace quillmar
