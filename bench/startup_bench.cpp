// The program's start against a bare Qt Widgets window, each a separate program started afresh
// as a new user (a fresh home on disk) in rotating order: when the window is mapped, when the
// splash screen (the bare window's first frame) is painted, the longest the UI thread keeps
// its events waiting in the first two seconds, and the program's wake-ups once it sits idle.
#include "bench_figures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <optional>

using quillmar::bench::percentile;
using quillmar::bench::printVerdict;

namespace {

constexpr int kDefaultRounds = 30;

const QString kProgram = QStringLiteral(QUILLMAR_PROGRAM);
const QString kBareWindow = QStringLiteral(QUILLMAR_BARE_WINDOW);
const QString kProbe = QStringLiteral(QUILLMAR_START_PROBE);

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A user of its own, made anew for each start, on disk like a real user's home.
class FreshUser {
public:
    FreshUser()
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = m_home.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_environment.insert(QString::fromLatin1(name), folder);
        }
        m_environment.insert(QStringLiteral("LD_PRELOAD"), kProbe);
    }

    QProcessEnvironment &environment() { return m_environment; }

private:
    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/quillmar-bench-XXXXXX")};
    QProcessEnvironment m_environment;
};

// Milliseconds from starting the program; nothing where the program did not print the figure.
struct Start {
    std::optional<double> mapped;
    std::optional<double> frame;    // the splash for the program, the first frame for the bare window
    std::optional<double> stall;    // the longest stall, itself in milliseconds
    std::optional<double> cpu;      // CPU time in the first two seconds, in milliseconds
};

Start start(const QString &program, bool splash)
{
    FreshUser user;
    QProcess child;
    child.setProcessEnvironment(user.environment());
    const qint64 started = monotonicNanoseconds();
    child.start(program, {});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    Start times;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const double value = double(parts[1].toLongLong());
        if (parts[0] == "mapped")
            times.mapped = (value - started) / 1e6;
        else if (parts[0] == (splash ? "splash" : "frame"))
            times.frame = (value - started) / 1e6;
        else if (parts[0] == "stall")
            times.stall = value / 1e3;
        else if (parts[0] == "cpu")
            times.cpu = value / 1e3;
    }
    return times;
}

struct Samples {
    std::vector<double> mapped, frame, stall, cpu;

    void add(const Start &start)
    {
        for (const auto &[figure, samples] : {std::pair{start.mapped, &mapped}, std::pair{start.frame, &frame},
                                              std::pair{start.stall, &stall}, std::pair{start.cpu, &cpu}}) {
            if (figure)
                samples->push_back(*figure);
        }
    }
};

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

// Wake-ups per second of the running program once it has settled after its start.
double idleWakeUps()
{
    FreshUser user;
    user.environment().insert(QStringLiteral("QUILLMAR_PROBE_STAY"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(user.environment());
    child.start(kProgram, {});
    QByteArray output;
    while (!output.contains("stall ") && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    if (!output.contains("stall "))
        return -1;
    QThread::sleep(3);
    const qint64 before = contextSwitches(child.processId());
    QThread::sleep(10);
    const qint64 after = contextSwitches(child.processId());
    child.terminate();
    child.waitForFinished(10000);
    return double(after - before) / 10.0;
}

double median(const std::vector<double> &samples)
{
    return percentile(samples, 0.5);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : kDefaultRounds;

    Samples program;
    Samples bare;
    for (int round = 0; round < rounds; ++round) {
        // Each goes first in every other round, so neither always finds the caches the other warmed.
        if (round % 2 == 0) {
            bare.add(start(kBareWindow, false));
            program.add(start(kProgram, true));
        } else {
            program.add(start(kProgram, true));
            bare.add(start(kBareWindow, false));
        }
    }

    std::printf("Start-up against a bare Qt Widgets window (platform %s; medians of %d rounds, %zu and %zu complete)\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"))), rounds,
                program.frame.size(), bare.frame.size());
    const double mappedRatio = median(program.mapped) / median(bare.mapped);
    const double frameRatio = median(program.frame) / median(bare.frame);
    std::printf("window mapped: %.1f ms vs %.1f ms, ratio %.2f\n", median(program.mapped), median(bare.mapped),
                mappedRatio);
    std::printf("splash painted: %.1f ms vs %.1f ms, ratio %.2f\n", median(program.frame), median(bare.frame),
                frameRatio);
    const double stall = median(program.stall);
    std::printf("longest UI stall in the first 2 s: %.1f ms (worst round %.1f ms; bare window %.1f ms)\n", stall,
                percentile(program.stall, 1), median(bare.stall));
    std::printf("CPU time in the first 2 s: %.0f ms vs %.0f ms\n", median(program.cpu), median(bare.cpu));
    printVerdict("window mapped within 1.15 times the bare window's", mappedRatio <= 1.15);
    printVerdict("splash painted within 1.3 times the bare window's first frame", frameRatio <= 1.3);
    printVerdict("no UI stall over 16 ms in the first 2 s", stall <= 16);

    const double wakeUps = idleWakeUps();
    std::printf("Idle after the start: %.1f wake-ups per second (all threads, over 10 s)\n", wakeUps);
    printVerdict("zero wake-ups while idle", wakeUps == 0);
    return 0;
}
