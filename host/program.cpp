#include "program.h"

#include "start_up.h"
#include "system/system_services.h"

#include <QApplication>

namespace quillmar::host {

int RunProgram(EngineProject project, ProgramSeams seams)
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
            return std::make_unique<AppWindow>(std::move(windowProject),
                                               AppWindowServices{push, *system.titleBarTheme, seams.loadModule});
        },
        seams.runEventLoop ? seams.runEventLoop : std::function<void()>([] { QApplication::exec(); }),
    };
    return RunHost(services, std::move(project));
}

} // namespace quillmar::host
