#pragma once

#include "api/clock.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace quillmar {

// Keeps server time minus device time; every signed time is device time plus this offset.
class ServerClock {
public:
    static inline const QString offsetPreferenceKey = QStringLiteral("server_clock_offset_ms_v1");

    ServerClock(platform::Preferences &prefs, const Clock &deviceClock);

    QCoro::Task<> load();
    void observeDateHeader(const std::optional<QString> &value);
    void observeChallenge(const QDateTime &expiresAt, qint64 secondsRemaining);

    QDateTime now() const;
    qint64 unixSeconds() const;
    bool isSkewed() const;
    std::chrono::microseconds offset() const { return m_offset; }

    // The fixed RFC 1123 form only; out-of-range fields carry into the next unit.
    static std::optional<QDateTime> parseHttpDate(const QString &text);

private:
    void record(std::chrono::microseconds offset);

    platform::Preferences &m_prefs;
    const Clock &m_deviceClock;
    std::chrono::microseconds m_offset{0};
};

} // namespace quillmar
