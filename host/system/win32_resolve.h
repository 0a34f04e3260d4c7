#pragma once

#include <windows.h>

namespace quillmar::host {

// An entry of a loaded library as the function type the caller declares, or null.
template<typename Function> Function ResolveEntry(HMODULE library, const char *name)
{
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace quillmar::host
