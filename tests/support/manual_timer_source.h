#pragma once

#include "widgets/timer_source.h"

#include "support/fake_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillmar::test {

// Timers that stand still until the test advances time; advancing also moves the fake clock,
// so what a timer's handler reads from the clock matches the moment it fires.
class ManualTimerSource final : public TimerSource {
public:
    explicit ManualTimerSource(FakeClock &clock) : m_clock(clock) {}

    std::unique_ptr<SourcedTimer> create() override
    {
        auto timer = std::make_unique<ManualTimer>(*this);
        m_timers.push_back(timer.get());
        return timer;
    }

    // Moves time on by `milliseconds`, firing each due timer at its moment, earliest first,
    // and letting queued events run after each.
    void advance(qint64 milliseconds)
    {
        const qint64 end = m_elapsed + milliseconds;
        QCoreApplication::processEvents();
        for (;;) {
            ManualTimer *next = nullptr;
            for (ManualTimer *timer : m_timers) {
                if (timer->m_active && timer->m_due <= end && (!next || timer->m_due < next->m_due))
                    next = timer;
            }
            if (!next)
                break;
            m_clock.advance(next->m_due - m_elapsed);
            m_elapsed = next->m_due;
            if (next->m_repeating)
                next->m_due += std::max<qint64>(1, next->m_interval);
            else
                next->m_active = false;
            emit next->timeout();
            QCoreApplication::processEvents();
        }
        m_clock.advance(end - m_elapsed);
        m_elapsed = end;
        QCoreApplication::processEvents();
    }

    int activeCount() const
    {
        return int(std::count_if(m_timers.begin(), m_timers.end(), [](const ManualTimer *t) { return t->m_active; }));
    }

private:
    class ManualTimer final : public SourcedTimer {
    public:
        explicit ManualTimer(ManualTimerSource &source) : m_source(source) {}
        ~ManualTimer() override { std::erase(m_source.m_timers, this); }

        void start(std::chrono::milliseconds interval, bool repeating) override
        {
            m_interval = interval.count();
            m_repeating = repeating;
            m_due = m_source.m_elapsed + m_interval;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

        ManualTimerSource &m_source;
        qint64 m_interval = 0;
        qint64 m_due = 0;
        bool m_repeating = false;
        bool m_active = false;
    };

    FakeClock &m_clock;
    qint64 m_elapsed = 0;
    std::vector<ManualTimer *> m_timers;
};

} // namespace quillmar::test
