#pragma once

#include "system/title_bar_theme.h"

#include <utility>
#include <vector>

namespace quillmar::test {

class FakeTitleBarTheme final : public host::TitleBarTheme {
public:
    std::optional<bool> appsUseLightTheme() override { return light; }
    void setDarkTitleBar(WindowId window, bool dark) override { applied.emplace_back(window, dark); }

    std::optional<bool> light;
    std::vector<std::pair<WindowId, bool>> applied;
};

} // namespace quillmar::test
