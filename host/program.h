#pragma once

#include "app_window.h"
#include "engine_project.h"

#include <functional>

namespace quillmar::host {

// What a whole-program test puts in the place of the program's own: the module's entry, to run
// it on a clock the test moves, and the event loop, which the test's walk through the window
// stands in for. The program runs with the defaults.
struct ProgramSeams {
    ModuleLoad loadModule = LoadModuleFromProject;
    std::function<void()> runEventLoop;   // none: the application's event loop
};

// Runs the program's host on this computer's services with its real window: what main does once
// the application object is set up.
int RunProgram(EngineProject project, ProgramSeams seams = {});

} // namespace quillmar::host
