#pragma once

namespace quillmar::engine {
class Engine;
}

namespace quillmar {

struct ModuleTime;

// What the module's entry routine does: takes the platform services, puts the root view into the
// engine's view and starts it once cloud messaging is set up. Answers 1 when a plug-in the module
// needs is missing. `time` replaces the system's clock and timers.
int runModule(engine::Engine &engine, const ModuleTime *time = nullptr);

// What the first screen needs that may be done on any thread before the entry runs: the bundled
// fonts.
void prepareModule();

} // namespace quillmar
