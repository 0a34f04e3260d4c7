#pragma once

#include "engine/engine.h"

#include <QStringList>

#include <functional>

namespace quillmar::host {

// Registers the platform plug-ins with the engine, in the order the module relies on. The
// deep-link plug-in takes the start's link from the start arguments, and asks for the window
// to come to the front when a later start brings no link it takes.
void RegisterPlugins(engine::Engine &engine, const QStringList &startArguments,
                     const std::function<void()> &bringToFront);

} // namespace quillmar::host
