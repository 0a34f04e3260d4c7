/*
 * Checks one-time codes against the published RFC tables and then at the edges of their inputs.
 * The time-based tests pass a secret and an instant to Totp::generate, while the counter-based
 * ones call Totp::hotp directly, so a fault in turning time into a count shows apart from one in
 * the hashing. The remaining tests pin the countdown within a period and the ranges of digits and
 * periods that are accepted. The tests share no state, only the two small helpers below.
 */
#include "codes/totp.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace quillmar {
namespace {

QDateTime unix(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The seeds of RFC 6238 appendix B: the ASCII digits repeated to the hash's block length.
QByteArray rfcSeed(OtpAlgorithm algorithm)
{
    const QByteArray digits = "1234567890";
    const int length = algorithm == OtpAlgorithm::sha1 ? 20 : algorithm == OtpAlgorithm::sha256 ? 32 : 64;
    // Seven repeats give 70 bytes, enough to cut even the 64-byte seed.
    return digits.repeated(7).left(length);
}

TEST(Totp, MatchesRfc6238AppendixB)
{
    const struct {
        qint64 time;
        const char *sha1;
        const char *sha256;
        const char *sha512;
    } cases[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        // At 59 s with a 30 s period the count is 1, so the first SHA-1 code, 94287082, is the
        // tail of the value 1094287082 listed for count 1 in the next test. The times 1111111109
        // and 1111111111 lie on either side of a step boundary at 1111111110.
        for (const auto &[algorithm, expected] : {std::pair<OtpAlgorithm, const char *>{OtpAlgorithm::sha1, c.sha1},
                                                  std::pair<OtpAlgorithm, const char *>{OtpAlgorithm::sha256, c.sha256},
                                                  std::pair<OtpAlgorithm, const char *>{OtpAlgorithm::sha512, c.sha512}}) {
            SCOPED_TRACE(algorithm.wireName().toStdString());
            EXPECT_EQ(Totp::generate(rfcSeed(algorithm), algorithm, unix(c.time), 8, 30), expected);
        }
    }
}

TEST(Totp, MatchesRfc4226AppendixD)
{
    // The count, the 6-digit code and the whole truncated value, which 10 digits show padded.
    const struct {
        qint64 counter;
        const char *sixDigits;
        // The truncated value has 31 bits, so ten digits hold it whole: count 2 gives 137359152,
        // padded to 0137359152, and its last six digits are the short code 359152.
        const char *tenDigits;
    } cases[] = {
        {0, "755224", "1284755224"}, {1, "287082", "1094287082"}, {2, "359152", "0137359152"},
        {3, "969429", "1726969429"}, {4, "338314", "1640338314"}, {5, "254676", "0868254676"},
        {6, "287922", "1918287922"}, {7, "162583", "0082162583"}, {8, "399871", "0673399871"},
        {9, "520489", "0645520489"},
    };
    const QByteArray secret = "12345678901234567890";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(Totp::hotp(secret, c.counter, OtpAlgorithm::sha1, 6), c.sixDigits);
        EXPECT_EQ(Totp::hotp(secret, c.counter, OtpAlgorithm::sha1, 10), c.tenDigits);
    }
}

TEST(Totp, TakesTheInstantNotTheTimeZone)
{
    const QByteArray secret = "12345678901234567890";
    const QDateTime utc = unix(1111111109);
    // The offset is +05:30; the wall clock reads differently but the instant is the same.
    EXPECT_EQ(Totp::generate(secret, OtpAlgorithm::sha1, utc.toOffsetFromUtc(5 * 3600 + 1800), 8, 30), "07081804");
    EXPECT_EQ(Totp::generate(secret, OtpAlgorithm::sha1, utc.toLocalTime(), 8, 30), "07081804");
}

TEST(Totp, SecondsRemainingCountsDownToOneAndRestartsAtTheWholePeriod)
{
    // Noon UTC is a multiple of 300 s since the epoch, so each offset below is also the position
    // within its period: 29 s into 30 leaves 1, and 30 s starts afresh with 30.
    const QDateTime noon(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    const struct {
        int offset;
        int period;
        int expected;
    } cases[] = {
        {0, 30, 30}, {1, 30, 29}, {29, 30, 1}, {30, 30, 30}, {59, 30, 1},
        {30, 60, 30}, {0, 1, 1}, {299, 300, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "+" << c.offset << "s period " << c.period);
        EXPECT_EQ(Totp::secondsRemaining(noon.addSecs(c.offset), c.period), c.expected);
    }
    // A fraction of a second into the period still counts the whole second.
    EXPECT_EQ(Totp::secondsRemaining(noon.addMSecs(999), 30), 30);
}

TEST(Totp, RefusesDigitsAndPeriodsThatWouldOverflowOrDivideByZero)
{
    const QByteArray secret = "12345678901234567890";
    const QDateTime at = unix(59);
    // The nearest refused values are 5 and 11, as 6 and 10 digits are accepted above.
    for (const int digits : {INT_MIN, -1, 0, 5, 11, 19, INT_MAX}) {
        SCOPED_TRACE(digits);
        EXPECT_THROW(Totp::hotp(secret, 1, OtpAlgorithm::sha1, digits), std::invalid_argument);
        EXPECT_THROW(Totp::generate(secret, OtpAlgorithm::sha1, at, digits, 30), std::invalid_argument);
    }
    // Periods of 1 and 300 s pass in the countdown test, so 0 and 301 lie just outside the range.
    for (const int period : {INT_MIN, -30, 0, 301, INT_MAX}) {
        SCOPED_TRACE(period);
        EXPECT_THROW(Totp::generate(secret, OtpAlgorithm::sha1, at, 6, period), std::invalid_argument);
        EXPECT_THROW(Totp::secondsRemaining(at, period), std::invalid_argument);
    }
}

} // namespace
} // namespace quillmar
