#pragma once

#include <cstdint>
#include <optional>

namespace quillmar::host {

// The title bar's light or dark look, following the user's system setting.
class TitleBarTheme {
public:
    // A native top-level window: an HWND on Windows, an X11 window id here.
    using WindowId = std::uintptr_t;

    virtual ~TitleBarTheme() = default;

    // Whether apps should look light; nullopt when the setting cannot be read.
    virtual std::optional<bool> appsUseLightTheme() = 0;
    virtual void setDarkTitleBar(WindowId window, bool dark) = 0;
};

} // namespace quillmar::host
