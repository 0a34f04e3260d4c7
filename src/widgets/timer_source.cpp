/*
 * Puts a QTimer behind the SourcedTimer interface and passes its timeout on as the interface's own
 * signal.
 */
#include "widgets/timer_source.h"

#include <QTimer>

namespace quillmar {
namespace {

class QtSourcedTimer final : public SourcedTimer {
public:
    QtSourcedTimer()
    {
        // Qt's default coarse timer may be off by about 5% of the interval.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &SourcedTimer::timeout);
    }

    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        m_timer.setSingleShot(!repeating);
        // Starting a running timer restarts it with the new interval.
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<SourcedTimer> QtTimerSource::create()
{
    return std::make_unique<QtSourcedTimer>();
}

} // namespace quillmar
