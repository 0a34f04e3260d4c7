#include "app.h"

#include "engine/engine.h"

#include <memory>

extern "C" Q_DECL_EXPORT int quillmar_module_main(quillmar::engine::Engine &engine,
                                                  const std::vector<std::string> &arguments)
{
    Q_UNUSED(arguments);
    engine.view().setRootWidget(std::make_unique<quillmar::App>());
    return 0;
}

static_assert(std::is_same_v<decltype(&quillmar_module_main), quillmar::engine::ModuleEntry>);
