/*
 * Builds the computer's services and the push layer, bundles them with a window factory and an
 * event loop, and leaves the order of the start to RunHost.
 */
#include "program.h"

#include "start_up.h"
#include "system/system_services.h"

#include "platform/file_preferences.h"
#include "platform/theme_mode.h"

#include <QApplication>

namespace quillmar::host {

int RunProgram(EngineProject project, ProgramSeams seams)
{
    // Must stay alive until RunHost returns: the window factory below captures it and the push
    // layer by reference.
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
            platform::FilePreferences preferences;
            return std::make_unique<AppWindow>(
                std::move(windowProject),
                AppWindowServices{push, *system.titleBarTheme, seams.loadModule,
                                  platform::storedThemeBackground(preferences)});
        },
        [&seams]() -> int {
            // A loop put in by a test returns nothing, so its run counts as exit code 0.
            if (!seams.runEventLoop)
                return QApplication::exec();
            seams.runEventLoop();
            return 0;
        },
    };
    return RunHost(services, std::move(project));
}

} // namespace quillmar::host
