#pragma once

#include "codes/otp_algorithm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quillmar {

// Time-based codes (RFC 6238) over HMAC-based codes (RFC 4226). Digits outside 6 to 10 or
// a period outside 1 to 300 seconds throw std::invalid_argument instead of producing a
// code: such values only come from a damaged stored entry.
class Totp {
public:
    static constexpr int kMinDigits = 6;
    static constexpr int kMaxDigits = 10;
    static constexpr int kMinPeriod = 1;
    static constexpr int kMaxPeriod = 300;

    static QString generate(const QByteArray &secret, OtpAlgorithm algorithm, const QDateTime &at, int digits,
                            int period);
    static QString hotp(const QByteArray &secret, qint64 counter, OtpAlgorithm algorithm, int digits);
    // From 1 to period: the whole period at its first second, never 0.
    static int secondsRemaining(const QDateTime &time, int period);

    static bool isSupportedDigits(int digits) { return digits >= kMinDigits && digits <= kMaxDigits; }
    static bool isSupportedPeriod(int period) { return period >= kMinPeriod && period <= kMaxPeriod; }
};

} // namespace quillmar
