#pragma once

#include "engine_project.h"

namespace quillmar::host {

// Runs the program's host on this computer's services with its real window: what main does once
// the application object is set up. The start-up benchmark measures the same start.
int RunProgram(EngineProject project);

} // namespace quillmar::host
