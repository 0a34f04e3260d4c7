#pragma once

#include "title_bar_theme.h"

namespace quillmar::host {

// The title-bar theme on Windows: the user's app mode from the registry, applied through the
// desktop window manager's dark-mode attribute.
class DwmTitleBarTheme final : public TitleBarTheme {
public:
    std::optional<bool> appsUseLightTheme() override;
    void setDarkTitleBar(WindowId window, bool dark) override;
};

} // namespace quillmar::host
