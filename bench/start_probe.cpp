// Preloaded by the start-up benchmark into the program it measures (the real program or the
// bare window). On monotonic time it prints when a window is first mapped ("mapped"), when
// the first frame and the first frame with the whole splash screen in it are over ("frame",
// "splash"), and, two seconds after the map, the longest time the UI thread left an event
// waiting ("stall", in microseconds) and the process's CPU time so far ("cpu", in
// microseconds); then it ends the program, unless QUILLMAR_PROBE_STAY is set.
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <stop_token>
#include <thread>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr std::chrono::milliseconds kWatched{2000};
// How often the watch posts a beat to the UI thread: a stall is measured to within this.
constexpr std::chrono::microseconds kBeat{1000};

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void print(const char *what, long long value)
{
    std::printf("%s %lld\n", what, value);
    std::fflush(stdout);
}

long long cpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

class StartProbe final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
            if (!m_mapped && watched->isWindowType() && static_cast<QWindow *>(watched)->isExposed()) {
                m_mapped = true;
                print("mapped", monotonicNanoseconds());
                watchStalls();
            }
            return deliverFrame(watched, event);
        case QEvent::UpdateRequest:
            return deliverFrame(watched, event);
        case QEvent::Paint:
            m_painted = true;
            // A frame that repaints only part of the splash, what moved in it, does not show it.
            if (watched->inherits("quillmar::SplashScreen")) {
                const QRegion whole(QRect(QPoint(), watched->property("size").toSize()));
                m_paintedSplash = m_paintedSplash || (whole - static_cast<QPaintEvent *>(event)->region()).isEmpty();
            }
            return false;
        default:
            return false;
        }
    }

private:
    // Widgets are painted and their frame flushed while a window is exposed or an update request
    // is handled: the event is delivered from here, so that the time after it is the time the
    // frame is over.
    bool deliverFrame(QObject *watched, QEvent *event)
    {
        if (m_delivering || (m_frame && m_splash))
            return false;
        m_delivering = true;
        m_painted = false;
        m_paintedSplash = false;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        const qint64 now = monotonicNanoseconds();
        if (m_painted && !m_frame) {
            m_frame = true;
            print("frame", now);
        }
        if (m_paintedSplash && !m_splash) {
            m_splash = true;
            print("splash", now);
        }
        return true;
    }

    // A thread posts a beat stamped with its time to the UI thread every kBeat; how late a beat
    // is handled is how long the UI thread was kept from its events.
    void watchStalls()
    {
        m_watch = std::jthread([this](std::stop_token stop) {
            const auto end = std::chrono::steady_clock::now() + kWatched;
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < end) {
                QMetaObject::invokeMethod(
                    this,
                    [this, posted = monotonicNanoseconds()] {
                        m_longestStall = qMax(m_longestStall, monotonicNanoseconds() - posted);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(kBeat);
            }
            QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
        });
    }

    void report()
    {
        print("stall", m_longestStall / 1000);
        print("cpu", cpuMicroseconds());
        if (qEnvironmentVariableIsEmpty("QUILLMAR_PROBE_STAY"))
            QCoreApplication::quit();
    }

    bool m_mapped = false;
    bool m_frame = false;
    bool m_splash = false;
    bool m_delivering = false;
    bool m_painted = false;
    bool m_paintedSplash = false;
    qint64 m_longestStall = 0;
    std::jthread m_watch;
};

void installStartProbe()
{
    auto *probe = new StartProbe(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installStartProbe)
