/*
 * Tries the parent's console first and makes a new one only when that fails under a debugger.
 */
#include "win32_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace quillmar::host {

void Win32Console::attach()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        CreateAndAttachConsole();
}

void Win32Console::CreateAndAttachConsole()
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // Keeps std::cout and std::cerr in step with the reopened C streams.
    std::ios::sync_with_stdio();
}

} // namespace quillmar::host
