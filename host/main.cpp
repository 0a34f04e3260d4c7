#include "app_window.h"
#include "termination_signals.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    quillmar::host::TerminationSignals termination;

    quillmar::host::EngineProject project{QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")), {}};
    for (int i = 1; i < argc; ++i)
        project.entryArguments.emplace_back(QString::fromLocal8Bit(argv[i]).toStdString());

    quillmar::host::AppWindow window(std::move(project));
    if (!window.create())
        return 1;
    window.show();
    return QApplication::exec();
}
