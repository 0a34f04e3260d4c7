// Start to first frame, measured in fresh processes by timestamps: the program's own start
// path against a bare Qt Widgets window, and the program's wake-ups while it sits idle.
#include "bench_figures.h"

#include "program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

using namespace quillmar::host;
using quillmar::bench::printFigure;
using quillmar::bench::printVerdict;

namespace {

constexpr int kRuns = 15;

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Prints the time of the first painted frame of any window and, unless told to stay, ends.
class FirstFrame final : public QObject {
public:
    explicit FirstFrame(bool stay) : m_stay(stay) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            // Once this frame's painting is over.
            QTimer::singleShot(0, [stay = m_stay] {
                std::printf("frame %lld\n", static_cast<long long>(monotonicNanoseconds()));
                std::fflush(stdout);
                if (!stay)
                    std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool m_stay;
    bool m_seen = false;
};

int runBareWindow(int argc, char *argv[])
{
    QApplication application(argc, argv);
    FirstFrame frame(false);
    application.installEventFilter(&frame);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillmar"));
    window.setFixedSize(680, 720);
    window.show();
    return QApplication::exec();
}

// The program's own start, as its main does it.
int runProgram(int argc, char *argv[], bool stay)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setQuitOnLastWindowClosed(false);
    FirstFrame frame(stay);
    application.installEventFilter(&frame);
    EngineProject project{QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")), {}};
    return RunProgram(std::move(project));
}

// Milliseconds from starting a child to its first frame.
double timeToFirstFrame(const QString &mode, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    const qint64 started = monotonicNanoseconds();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    if (!child.waitForFinished(30000))
        return -1;
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype at = output.indexOf("frame ");
    if (at < 0)
        return -1;
    const qint64 frame = output.mid(at + 6).trimmed().toLongLong();
    return double(frame - started) / 1e6;
}

qint64 contextSwitches(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// Wake-ups per second of the running program once it has settled after its first frame.
double idleWakeUps(const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("idle")});
    if (!child.waitForReadyRead(30000))
        return -1;
    QThread::sleep(3);
    const qint64 before = contextSwitches(child.processId());
    QThread::sleep(10);
    const qint64 after = contextSwitches(child.processId());
    child.terminate();
    child.waitForFinished(10000);
    return double(after - before) / 10.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        if (qstrcmp(argv[2], "bare") == 0)
            return runBareWindow(argc, argv);
        return runProgram(argc, argv, qstrcmp(argv[2], "idle") == 0);
    }

    QCoreApplication application(argc, argv);
    // Each child starts as a user of its own: nothing of this user is touched. The runtime
    // folder is in memory, as a desktop session's is.
    QTemporaryDir home;
    QTemporaryDir runtime(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quillmar-bench-XXXXXX")
                                                                   : QDir::tempPath() + QStringLiteral("/quillmar-bench-XXXXXX"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const bool inMemory = qstrcmp(name, "XDG_RUNTIME_DIR") == 0;
        const QString folder = (inMemory ? runtime : home).filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    std::vector<double> bare;
    std::vector<double> program;
    timeToFirstFrame(QStringLiteral("program"), environment);   // the first start of the user writes its files
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(timeToFirstFrame(QStringLiteral("bare"), environment));
        program.push_back(timeToFirstFrame(QStringLiteral("program"), environment));
    }
    std::printf("Start to first frame (platform %s)\n", qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))));
    printFigure("bare Qt Widgets window", bare);
    printFigure("Quillmar", program);
    const double ratio = quillmar::bench::percentile(program, 0.5) / quillmar::bench::percentile(bare, 0.5);
    std::printf("  ratio of the medians: %.2f\n", ratio);
    printVerdict("first frame within 1.3 times a bare window's", ratio <= 1.3);

    const double wakeUps = idleWakeUps(environment);
    std::printf("Idle after the first frame: %.1f wake-ups per second (all threads, over 10 s)\n", wakeUps);
    printVerdict("zero wake-ups while idle", wakeUps == 0);
    return 0;
}
