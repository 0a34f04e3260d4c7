#include "register_plugins.h"

#include "platform/file_protected_storage.h"

namespace quillmar::host {

void RegisterPlugins(engine::Engine &engine)
{
    engine.registrar().registerPlugin<platform::ProtectedStorage>(
        QStringLiteral("protected_storage"), std::make_shared<platform::FileProtectedStorage>());
}

} // namespace quillmar::host
