#include "app/module_entry.h"

#include "app/module_runtime.h"
#include "app/quillmar_app.h"
#include "engine/engine.h"
#include "theme/app_fonts.h"

namespace quillmar {

int runModule(engine::Engine &engine, const ModuleTime *time)
{
    std::unique_ptr<ModuleRuntime> runtime = ModuleRuntime::create(engine, time);
    if (!runtime)
        return 1;
    ModuleRuntime &platform = *runtime;
    auto app = std::make_unique<QuillmarApp>(platform.appPlatform(), platform.screenPlatform(), std::move(runtime));
    QuillmarApp *root = app.get();
    engine.view().setRootWidget(std::move(app));
    // The services start once the first frame is up, which nothing of theirs then delays. The
    // app owns the runtime: `root` is there whenever the runtime still runs this.
    QObject::connect(
        root, &QuillmarApp::firstFrameShown, root, [&platform, root] { platform.start([root] { root->start(); }); },
        Qt::SingleShotConnection);
    return 0;
}

void prepareModule()
{
    AppFonts::ensureLoaded();
}

} // namespace quillmar
