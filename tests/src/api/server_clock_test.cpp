/*
 * Exercises a clock that corrects the device's time by a server offset, learned from HTTP Date
 * headers or from a challenge's expiry and remaining seconds. Each accepted observation replaces
 * the offset and writes it to preferences; load() brings it back in a later run. The fixture
 * shares one set of fake preferences and one settable device clock with the ServerClock, so a test
 * can plant stored values, move time or make storage fail and then read the effect through
 * offset(), now() and unixSeconds().
 */
#include "api/server_clock.h"

#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// The tests read and plant this entry directly, so it must match the name ServerClock stores
// under. The value is a qint64 of milliseconds: 45 s is kept as 45000.
const QString key = QStringLiteral("server_clock_offset_ms_v1");

QString httpDate(const QDateTime &time)
{
    // The C locale keeps the month names English, which the parser requires. The format drops
    // milliseconds, so the exact offsets expected below need device.now() to fall on a whole
    // second.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

class ServerClockTest : public ::testing::Test {
protected:
    test::FakePreferences prefs;
    test::FakeClock device;
    ServerClock clock{prefs, device};
};

TEST(ServerClockParse, ParsesOnlyTheFixedHttpDateForm)
{
    const struct {
        const char *header;
        std::optional<QDateTime> utc;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC)},
        {"  Sun, 06 Nov 1994 08:49:37 GMT  ", QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC)},
        {"Xyz, 06 Nov 1994 08:49:37 PST", QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC)},   // weekday and zone unread
        {"Sun, 06 Nov 1994 08:49:37", QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC)},
        {"Wed, 31 Apr 2024 23:59:60 GMT", QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::UTC)},   // carries over
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},     // month names are case-sensitive
        {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},        // time needs three parts
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},    // RFC 850
        {"Sun Nov  6 08:49:37 1994", std::nullopt},          // asctime
        {"Sun, 6a Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:4x:37 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ServerClock::parseHttpDate(QString::fromLatin1(c.header)), c.utc);
    }
}

TEST_F(ServerClockTest, DateHeaderSetsAndKeepsTheOffset)
{
    clock.observeDateHeader(httpDate(device.now().addSecs(45)));

    EXPECT_EQ(clock.offset(), 45s);
    EXPECT_EQ(clock.now(), device.now().addSecs(45));
    EXPECT_EQ(clock.unixSeconds(), device.now().toSecsSinceEpoch() + 45);
    EXPECT_TRUE(clock.isSkewed());
    EXPECT_EQ(prefs.values.value(key), test::FakePreferences::Value(qint64(45000)));

    // A second clock on the same preferences plays the next run; it has observed nothing, so its
    // 45 s can only come from load().
    ServerClock restarted(prefs, device);
    runTask(restarted.load());
    EXPECT_EQ(restarted.offset(), 45s);
}

TEST_F(ServerClockTest, LatestObservationWins)
{
    clock.observeDateHeader(httpDate(device.now().addSecs(45)));
    clock.observeDateHeader(httpDate(device.now().addSecs(-10)));
    EXPECT_EQ(clock.offset(), -10s);
    EXPECT_EQ(prefs.values.value(key), test::FakePreferences::Value(qint64(-10000)));

    // A fetched request implies the server's "now": its expiry less the time it has left.
    const QDateTime expiry = device.now().addSecs(100);
    clock.observeChallenge(expiry, 20);
    EXPECT_EQ(clock.offset(), 80s);

    clock.observeDateHeader(std::nullopt);
    clock.observeDateHeader(QStringLiteral("Sunday, 06-Nov-94 08:49:37 GMT"));
    EXPECT_EQ(clock.offset(), 80s);
}

// Absurd server input once overflowed the offset (and a wrapped offset was saved).
TEST_F(ServerClockTest, AbsurdObservationsLeaveTheSavedOffsetAlone)
{
    clock.observeDateHeader(httpDate(device.now().addSecs(45)));
    const QDateTime expiry(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // The rows cover years far out of range, fields at the int limit, remaining seconds at both
    // qint64 limits, where plain arithmetic would overflow, and well-formed times that are merely
    // too far off.
    const std::function<void()> observations[] = {
        [&] { clock.observeDateHeader(QStringLiteral("Thu, 01 Jan 300000 00:00:00 GMT")); },
        [&] { clock.observeDateHeader(QStringLiteral("Thu, 01 Jan -300000 00:00:00 GMT")); },
        [&] { clock.observeDateHeader(QStringLiteral("Thu, 2147483647 Jan 2147483647 2147483647:2147483647:2147483647 GMT")); },
        [&] { clock.observeChallenge(expiry, std::numeric_limits<qint64>::min()); },
        [&] { clock.observeChallenge(expiry, std::numeric_limits<qint64>::max()); },
        [&] { clock.observeChallenge(expiry, -10000000000000); },
        [&] { clock.observeChallenge(device.now().addSecs(11LL * 366 * 24 * 3600), 0); },   // eleven years ahead
        [&] { clock.observeChallenge(device.now(), 11LL * 366 * 24 * 3600); },              // eleven years behind
    };
    for (std::size_t i = 0; i < std::size(observations); ++i) {
        SCOPED_TRACE(i);
        observations[i]();
        EXPECT_EQ(clock.offset(), 45s);
        EXPECT_EQ(prefs.values.value(key), test::FakePreferences::Value(qint64(45000)));
    }

    // Large but plausible offsets still count.
    clock.observeChallenge(device.now().addSecs(9LL * 365 * 24 * 3600), 0);
    // With the eleven-year rows above refused, the limit must lie somewhere between nine and
    // eleven years.
    EXPECT_EQ(clock.offset(), std::chrono::seconds(9LL * 365 * 24 * 3600));
}

TEST_F(ServerClockTest, AnAbsurdStoredOffsetIsIgnored)
{
    // The type is right here, so it is the size that load() refuses; the offset stays at its
    // initial zero.
    prefs.values.insert(key, std::numeric_limits<qint64>::max());
    runTask(clock.load());
    EXPECT_EQ(clock.offset(), 0s);
}

TEST_F(ServerClockTest, SkewedOnlyBeyondThirtySeconds)
{
    for (const int seconds : {30, -30, 31, -31}) {
        SCOPED_TRACE(seconds);
        clock.observeChallenge(device.now().addSecs(seconds), 0);
        EXPECT_EQ(clock.isSkewed(), std::abs(seconds) > 30);
    }
}

TEST_F(ServerClockTest, UnixSecondsAreTheFloor)
{
    // The corrected time is 500 - 1000 = -500 ms, whose floor is -1 s; truncating would give 0.
    // Advancing 999 ms brings it to 499 ms, which floors to 0.
    device.set(QDateTime::fromMSecsSinceEpoch(500, Qt::UTC));
    clock.observeChallenge(QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC), 0);   // offset -1 s
    EXPECT_EQ(clock.unixSeconds(), -1);
    device.advance(999);
    EXPECT_EQ(clock.unixSeconds(), 0);
}

TEST_F(ServerClockTest, UnusableStoredValuesAreIgnored)
{
    prefs.values.insert(key, QStringLiteral("45000"));
    runTask(clock.load());
    EXPECT_EQ(clock.offset(), 0s);

    // This value alone would be loaded; the read failure is what keeps the offset at zero.
    prefs.values.insert(key, qint64(5000));
    prefs.failReads = true;
    runTask(clock.load());
    EXPECT_EQ(clock.offset(), 0s);
}

TEST_F(ServerClockTest, AFailedWriteKeepsTheOffsetForThisRun)
{
    prefs.failWrites = true;
    clock.observeDateHeader(httpDate(device.now().addSecs(-90)));
    EXPECT_EQ(clock.offset(), -90s);
    EXPECT_TRUE(prefs.values.isEmpty());
}

} // namespace
} // namespace quillmar
