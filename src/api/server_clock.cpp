#include "api/server_clock.h"

#include <QStringList>

#include <array>
#include <cstdlib>

namespace quillmar {

using namespace std::chrono;

namespace {

constexpr seconds skewLimit{30};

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

microseconds between(const QDateTime &later, const QDateTime &earlier)
{
    return milliseconds(earlier.msecsTo(later));
}

} // namespace

ServerClock::ServerClock(platform::Preferences &prefs, const Clock &deviceClock)
    : m_prefs(prefs), m_deviceClock(deviceClock)
{
}

QCoro::Task<> ServerClock::load()
{
    try {
        if (const auto stored = m_prefs.getInt(offsetPreferenceKey))
            m_offset = milliseconds(*stored);
    } catch (const std::exception &) {
        // An unreadable store leaves the offset as it was.
    }
    co_return;
}

void ServerClock::observeDateHeader(const std::optional<QString> &value)
{
    if (!value)
        return;
    if (const auto serverTime = parseHttpDate(*value))
        record(between(*serverTime, m_deviceClock.now()));
}

void ServerClock::observeChallenge(const QDateTime &expiresAt, qint64 secondsRemaining)
{
    record(between(expiresAt.addSecs(-secondsRemaining), m_deviceClock.now()));
}

QDateTime ServerClock::now() const
{
    return m_deviceClock.now().toUTC().addMSecs(duration_cast<milliseconds>(m_offset).count());
}

qint64 ServerClock::unixSeconds() const
{
    const qint64 msecs = now().toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

bool ServerClock::isSkewed() const
{
    return std::abs(m_offset.count()) > microseconds(skewLimit).count();
}

void ServerClock::record(microseconds offset)
{
    m_offset = offset;
    try {
        m_prefs.setInt(offsetPreferenceKey, duration_cast<milliseconds>(offset).count());
    } catch (const std::exception &) {
        // The offset holds for this run even when it cannot be kept.
    }
}

std::optional<QDateTime> ServerClock::parseHttpDate(const QString &text)
{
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
    if (!firstOfMonth.isValid())
        return std::nullopt;
    const QDateTime result = QDateTime(firstOfMonth.addDays(*day - 1), QTime(0, 0), Qt::UTC)
                                 .addSecs(*hours * 3600 + *minutes * 60 + *secs);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace quillmar
