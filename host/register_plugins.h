#pragma once

#include "engine/engine.h"

namespace quillmar::host {

// Registers the platform plug-ins with the engine, in the order the module relies on.
void RegisterPlugins(engine::Engine &engine);

} // namespace quillmar::host
