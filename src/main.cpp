#include "app.h"

#include "engine/engine.h"
#include "app/module_runtime.h"

#include <memory>

extern "C" Q_DECL_EXPORT int quillmar_module_main(quillmar::engine::Engine &engine,
                                                  const std::vector<std::string> &arguments)
{
    // The start link reaches the module through the deep-link plug-in.
    Q_UNUSED(arguments);
    auto root = std::make_unique<quillmar::App>();
    quillmar::ModuleRuntime *runtime = quillmar::ModuleRuntime::create(engine, *root);
    if (!runtime)
        return 1;
    engine.view().setRootWidget(std::move(root));
    runtime->start();
    return 0;
}

static_assert(std::is_same_v<decltype(&quillmar_module_main), quillmar::engine::ModuleEntry>);
