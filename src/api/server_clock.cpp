/*
 * Estimates how far the server's clock is from the device's and applies that offset whenever a
 * time is asked for. Date headers and challenge expiries each yield an offset, which must pass the
 * range check before record() takes it over and stores it. The newest accepted observation
 * replaces the one before; nothing is averaged. load() brings back the stored offset, and until
 * then or until a first observation the offset is zero.
 */
#include "api/server_clock.h"

#include <QStringList>

#include <array>
#include <cstdlib>
#include <limits>

namespace quillmar {

using namespace std::chrono;

namespace {

constexpr seconds skewLimit{30};
// No real clock is this far off; an observation implying more is a broken or hostile server.
constexpr milliseconds saneOffsetLimit = duration_cast<milliseconds>(years(10));

// Returns the value itself, or after an overflow the end of the 64-bit range on the side that the
// negative flag names.
qint64 saturated(qint64 value, bool overflowed, bool negative)
{
    if (!overflowed)
        return value;
    return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 result = 0;
    return saturated(result, __builtin_sub_overflow(a, b, &result), b > 0);
}

qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 result = 0;
    return saturated(result, __builtin_mul_overflow(a, b, &result), (a < 0) != (b < 0));
}

// Guards stored and observed offsets alike. Both limits are included: ten years are
// 315,569,520,000 ms, and one millisecond more in either direction gives nothing.
std::optional<milliseconds> saneOffset(qint64 offsetMs)
{
    if (offsetMs < -saneOffsetLimit.count() || offsetMs > saneOffsetLimit.count())
        return std::nullopt;
    return milliseconds(offsetMs);
}

// Accepts ASCII digits with at most one leading sign: "-5" gives -5, while "", "+" and "5 " give
// nothing. Numbers beyond 32 bits are refused too.
std::optional<qint64> decimalField(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool sign = i == 0 && (c == u'-' || c == u'+') && text.size() > 1;
        if (!sign && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);   // 32 bits keep the sums below far from overflow
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The match is exact and case-sensitive: "Mar" gives 3, "mar" gives nothing.
std::optional<int> monthNumber(const QString &name)
{
    static const std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (name == QLatin1String(months[i]))
            return int(i) + 1;
    }
    return std::nullopt;
}

// Server time minus device time, both in milliseconds since the epoch.
std::optional<milliseconds> offsetBetween(qint64 serverMs, const QDateTime &device)
{
    return saneOffset(saturatingSub(serverMs, device.toMSecsSinceEpoch()));
}

} // namespace

// Both arguments are kept as references and must outlive the clock.
ServerClock::ServerClock(platform::Preferences &prefs, const Clock &deviceClock)
    : m_prefs(prefs), m_deviceClock(deviceClock)
{
}

// Nothing in here suspends. A missing stored value, or one outside the range, leaves the offset
// unchanged.
QCoro::Task<> ServerClock::load()
{
    try {
        if (const auto stored = m_prefs.getInt(offsetPreferenceKey)) {
            if (const auto offset = saneOffset(*stored))
                m_offset = *offset;
        }
    } catch (const std::exception &) {
        // An unreadable store leaves the offset as it was.
    }
    co_return;
}

// The header counts whole seconds and its travel time is not corrected for, so the offset is only
// that precise. A missing or unreadable header changes nothing.
void ServerClock::observeDateHeader(const std::optional<QString> &value)
{
    if (!value)
        return;
    const auto serverTime = parseHttpDate(*value);
    if (!serverTime)
        return;
    if (const auto offset = offsetBetween(serverTime->toMSecsSinceEpoch(), m_deviceClock.now()))
        record(*offset);
}

void ServerClock::observeChallenge(const QDateTime &expiresAt, qint64 secondsRemaining)
{
    if (!expiresAt.isValid())
        return;
    const qint64 serverMs = saturatingSub(expiresAt.toMSecsSinceEpoch(), saturatingMul(secondsRemaining, 1000));
    if (const auto offset = offsetBetween(serverMs, m_deviceClock.now()))
        record(*offset);
}

QDateTime ServerClock::now() const
{
    return m_deviceClock.now().toUTC().addMSecs(duration_cast<milliseconds>(m_offset).count());
}

// Rounds down before the epoch as well: -1500 ms gives -(2499 / 1000) = -2, where plain division
// would give -1. Exact seconds stay as they are, so -1000 ms gives -1.
qint64 ServerClock::unixSeconds() const
{
    const qint64 msecs = now().toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

bool ServerClock::isSkewed() const
{
    // Compared in microseconds, the unit of the offset. Exactly 30 seconds in either direction
    // does not yet count as skewed.
    return std::abs(m_offset.count()) > microseconds(skewLimit).count();
}

void ServerClock::record(microseconds offset)
{
    m_offset = offset;
    try {
        // Stored in milliseconds, the unit load() reads back.
        m_prefs.setInt(offsetPreferenceKey, duration_cast<milliseconds>(offset).count());
    } catch (const std::exception &) {
        // The offset holds for this run even when it cannot be kept.
    }
}

std::optional<QDateTime> ServerClock::parseHttpDate(const QString &text)
{
    // The pieces are weekday, day, month, year, time and zone. Weekday and zone are not checked,
    // and the time is taken as UTC. A double space before the time shifts the pieces, and the text
    // is refused.
    const QStringList pieces = text.trimmed().split(u' ');
    if (pieces.size() < 5)
        return std::nullopt;
    const auto month = monthNumber(pieces[2]);
    const QStringList time = pieces[4].split(u':');
    if (!month || time.size() != 3)
        return std::nullopt;
    const auto day = decimalField(pieces[1]);
    const auto year = decimalField(pieces[3]);
    const auto hours = decimalField(time[0]);
    const auto minutes = decimalField(time[1]);
    const auto secs = decimalField(time[2]);
    if (!day || !year || !hours || !minutes || !secs)
        return std::nullopt;

    // Out-of-range fields carry over: count days and seconds from the month's first.
    const QDate firstOfMonth(int(*year), *month, 1);
    // Catches years that QDate cannot represent, such as year 0.
    if (!firstOfMonth.isValid())
        return std::nullopt;
    // Day 32 of January at 25:00:00 becomes 1 February plus 90,000 seconds, which is 2 February,
    // 01:00.
    const QDateTime result = QDateTime(firstOfMonth.addDays(*day - 1), QTime(0, 0), Qt::UTC)
                                 .addSecs(*hours * 3600 + *minutes * 60 + *secs);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace quillmar
