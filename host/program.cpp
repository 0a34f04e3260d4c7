#include "program.h"

#include "app_window.h"
#include "start_up.h"
#include "system/system_services.h"

#include <QApplication>

namespace quillmar::host {

int RunProgram(EngineProject project)
{
    const SystemServices system = CreatePlatformSystemServices();
    wns::PushLayer push(*system.bootstrapper, *system.packageIdentity, system.pushRuntime);
    const StartUpServices services{
        *system.linkHandOver,
        *system.urlScheme,
        *system.console,
        *system.com,
        push,
        PrimaryScreenWorkArea,
        [&](EngineProject windowProject) {
            return std::make_unique<AppWindow>(std::move(windowProject), AppWindowServices{push, *system.titleBarTheme});
        },
        [] { QApplication::exec(); },
    };
    return RunHost(services, std::move(project));
}

} // namespace quillmar::host
