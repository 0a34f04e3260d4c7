#pragma once

#include "console.h"

namespace quillmar::host {

// The console of the program that started this one; under a debugger without one, a new
// console with the standard streams reopened on it.
class Win32Console final : public Console {
public:
    void attach() override;

private:
    static void CreateAndAttachConsole();
};

} // namespace quillmar::host
