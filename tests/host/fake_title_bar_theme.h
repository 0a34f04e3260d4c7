/*
 * Replaces the system's title bar theme: a test sets the answer in light, calls changed itself to
 * imitate a theme switch, and reads from applied which windows were set dark, in call order.
 */
#pragma once

#include "system/title_bar_theme.h"

#include <utility>
#include <vector>

namespace quillmar::test {

class FakeTitleBarTheme final : public host::TitleBarTheme {
public:
    std::optional<bool> appsUseLightTheme() override { return light; }
    void setChangedHandler(std::function<void()> handler) override { changed = std::move(handler); }
    void setDarkTitleBar(WindowId window, bool dark) override { applied.emplace_back(window, dark); }

    std::optional<bool> light;
    std::function<void()> changed;
    std::vector<std::pair<WindowId, bool>> applied;
};

} // namespace quillmar::test
