#pragma once

#include "engine/engine.h"

#include <QStringList>

namespace quillmar::host {

// Registers the platform plug-ins with the engine, in the order the module relies on. The
// deep-link plug-in takes the start's link from the start arguments.
void RegisterPlugins(engine::Engine &engine, const QStringList &startArguments);

} // namespace quillmar::host
