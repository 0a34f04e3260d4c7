#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quillmar::host {

// The title bar's light or dark look, following the user's system setting.
class TitleBarTheme {
public:
    // A native top-level window: an HWND on Windows, an X11 window id here.
    using WindowId = std::uintptr_t;

    virtual ~TitleBarTheme() = default;

    // Whether apps should look light; nullopt when the setting cannot be read (or is not known
    // yet, where it is read in the background). Never waits for the system.
    virtual std::optional<bool> appsUseLightTheme() = 0;
    // Called when a setting read in the background turns out other than last answered; the
    // window then asks again. Where the setting is read at once this is never called.
    virtual void setChangedHandler(std::function<void()> handler) { static_cast<void>(handler); }
    virtual void setDarkTitleBar(WindowId window, bool dark) = 0;
};

} // namespace quillmar::host
