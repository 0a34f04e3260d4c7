#pragma once

namespace quillmar::host {

// Diagnostics output for a program without a console of its own: the parent's console, or
// a new one under a debugger. Failures are silent.
class Console {
public:
    virtual ~Console() = default;
    virtual void attach() = 0;
};

} // namespace quillmar::host
