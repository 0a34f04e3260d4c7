#pragma once

#include <functional>

namespace quillmar::host {

// Hands a function to the UI thread. Callable from any thread; false when the function
// could not be posted (the window is gone), in which case it is freed without running.
using UiPoster = std::function<bool(std::function<void()> work)>;

} // namespace quillmar::host
