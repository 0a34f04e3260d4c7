#pragma once

#include "title_bar_theme.h"

namespace quillmar::host {

// The title-bar theme on this machine: the desktop's colour-scheme preference read from the
// desktop portal, applied as the GTK theme variant that X11 window managers draw title bars
// with. Where neither exists, nothing changes.
class PortalTitleBarTheme final : public TitleBarTheme {
public:
    std::optional<bool> appsUseLightTheme() override;
    void setDarkTitleBar(WindowId window, bool dark) override;
};

} // namespace quillmar::host
