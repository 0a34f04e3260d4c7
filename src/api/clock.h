#pragma once

#include <QDateTime>

namespace quillmar {

// The device's time. Everything that reads the time takes a Clock, so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace quillmar
