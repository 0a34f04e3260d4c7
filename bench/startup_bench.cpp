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

// Prints when the first frame of any window is painted ("frame") and when a widget of the class
// `screen` first is ("screen"), each once its frame's painting is over; unless told to stay,
// ends once it has both.
class FrameWatch final : public QObject {
public:
    FrameWatch(const char *screen, bool stay) : m_screen(screen), m_stay(stay) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        if (!m_frame) {
            m_frame = true;
            report("frame");
        }
        if (!m_screenShown && (!m_screen || watched->inherits(m_screen))) {
            m_screenShown = true;
            report("screen");
        }
        return false;
    }

private:
    void report(const char *what)
    {
        QTimer::singleShot(0, [this, what] {
            std::printf("%s %lld\n", what, static_cast<long long>(monotonicNanoseconds()));
            std::fflush(stdout);
            if (!m_stay && ++m_reported == 2)
                QCoreApplication::quit();
        });
    }

    const char *m_screen;
    bool m_stay;
    bool m_frame = false;
    bool m_screenShown = false;
    int m_reported = 0;
};

int runBareWindow(int argc, char *argv[])
{
    QApplication application(argc, argv);
    FrameWatch frames(nullptr, false);
    application.installEventFilter(&frames);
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
    FrameWatch frames("quillmar::SplashScreen", stay);
    application.installEventFilter(&frames);
    EngineProject project{QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")), {}};
    return RunProgram(std::move(project));
}

struct StartTimes {
    double frame = -1;    // milliseconds from starting the child to its first frame
    double screen = -1;   // and to the first frame of its first screen
};

StartTimes timeToFirstFrame(const QString &mode, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    const qint64 started = monotonicNanoseconds();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    if (!child.waitForFinished(30000))
        return {};
    const QByteArray output = child.readAllStandardOutput();
    const auto since = [&](const QByteArray &what) {
        const qsizetype at = output.indexOf(what + ' ');
        return at < 0 ? -1 : double(output.mid(at + what.size() + 1).split('\n').first().toLongLong() - started) / 1e6;
    };
    return {since("frame"), since("screen")};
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
    std::vector<double> splash;
    timeToFirstFrame(QStringLiteral("program"), environment);   // the first start of the user writes its files
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(timeToFirstFrame(QStringLiteral("bare"), environment).frame);
        const StartTimes times = timeToFirstFrame(QStringLiteral("program"), environment);
        program.push_back(times.frame);
        splash.push_back(times.screen);
    }
    std::printf("Start to first frame (platform %s)\n", qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))));
    printFigure("bare Qt Widgets window", bare);
    printFigure("Quillmar", program);
    printFigure("Quillmar, its splash screen drawn", splash);
    const double ratio = quillmar::bench::percentile(program, 0.5) / quillmar::bench::percentile(bare, 0.5);
    std::printf("  ratio of the medians: %.2f\n", ratio);
    printVerdict("first frame within 1.3 times a bare window's", ratio <= 1.3);

    const double wakeUps = idleWakeUps(environment);
    std::printf("Idle after the first frame: %.1f wake-ups per second (all threads, over 10 s)\n", wakeUps);
    printVerdict("zero wake-ups while idle", wakeUps == 0);
    return 0;
}
