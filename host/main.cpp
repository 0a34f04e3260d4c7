#include "app_window.h"
#include "start_up.h"
#include "system/system_services.h"
#include "termination_signals.h"

#include <QApplication>
#include <QDir>

using namespace quillmar::host;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMAR_VERSION));
    // The window decides: closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    TerminationSignals termination;

    const SystemServices system = CreatePlatformSystemServices();
    wns::PushLayer push(*system.bootstrapper, *system.packageIdentity, system.pushRuntime);
    const StartUpServices services{
        *system.linkHandOver,
        *system.urlScheme,
        *system.console,
        *system.com,
        push,
        PrimaryScreenWorkArea,
        [&](EngineProject project) {
            return std::make_unique<AppWindow>(std::move(project), AppWindowServices{push, *system.titleBarTheme});
        },
        [] { QApplication::exec(); },
    };
    EngineProject project{QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                          GetCommandLineArguments(argc, argv)};
    return RunHost(services, std::move(project));
}
