#pragma once

#include <QObject>

#include <chrono>
#include <memory>

namespace quillmar {

// A one-shot or repeating timer whose source a test can drive instead of the real clock.
class SourcedTimer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// Makes the timers of the screens: real ones in the program, hand-driven ones in tests.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<SourcedTimer> create() = 0;
};

// Timers on Qt's event loop.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<SourcedTimer> create() override;
};

} // namespace quillmar
