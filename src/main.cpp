/*
 * Exports the module's two C-linkage entry points, which pass control on to prepareModule and
 * runModule.
 */
#include "app/module_entry.h"
#include "engine/engine.h"

extern "C" Q_DECL_EXPORT int quillmar_module_main(quillmar::engine::Engine &engine,
                                                  const std::vector<std::string> &arguments)
{
    // The start link reaches the module through the deep-link plug-in.
    Q_UNUSED(arguments);
    return quillmar::runModule(engine);
}

extern "C" Q_DECL_EXPORT void quillmar_module_prepare()
{
    quillmar::prepareModule();
}

// If either signature drifts from the engine's function type, the build stops here instead of the
// call failing at run time.
static_assert(std::is_same_v<decltype(&quillmar_module_main), quillmar::engine::ModuleEntry>);
static_assert(std::is_same_v<decltype(&quillmar_module_prepare), quillmar::engine::ModulePrepare>);
