/*
 * Sets up the application object, then runs the program with the "data" folder beside the
 * executable and the command-line arguments, and returns its result as the exit code.
 */
#include "program.h"
#include "system/system_services.h"
#include "termination_signals.h"

#include <QApplication>
#include <QDir>

using namespace quillmar::host;

int main(int argc, char *argv[])
{
    // Comes first, because applicationDirPath below needs an application object.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMAR_VERSION));
    // The window decides: closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    TerminationSignals termination;

    EngineProject project{QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                          GetCommandLineArguments(argc, argv)};
    return RunProgram(std::move(project));
}
