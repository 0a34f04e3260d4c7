/*
 * Reads the app mode from the registry at the moment of asking, without a cache, and sets a
 * window's title bar light or dark in one call whose result is ignored.
 */
#include "dwm_title_bar_theme.h"

#include <windows.h>

#include <dwmapi.h>

namespace quillmar::host {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

std::optional<bool> DwmTitleBarTheme::appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    // A stored 0 gives false, which means dark; 1 or another number gives true.
    return value != 0;
}

void DwmTitleBarTheme::setDarkTitleBar(WindowId window, bool dark)
{
    const BOOL enabled = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window), kUseImmersiveDarkMode, &enabled, sizeof enabled);
}

} // namespace quillmar::host
