/*
 * Computes one-time codes. A time is turned into a number of whole periods, which hotp
 * authenticates with the secret and cuts down to decimal digits. Digits and period are checked
 * before they are used.
 */
#include "codes/totp.h"

#include <QMessageAuthenticationCode>

#include <stdexcept>

namespace quillmar {
namespace {

void requireDigits(int digits)
{
    if (!Totp::isSupportedDigits(digits))
        throw std::invalid_argument("code length must be 6 to 10 digits");
}

void requirePeriod(int period)
{
    if (!Totp::isSupportedPeriod(period))
        throw std::invalid_argument("code period must be 1 to 300 seconds");
}

} // namespace

QString Totp::hotp(const QByteArray &secret, qint64 counter, OtpAlgorithm algorithm, int digits)
{
    requireDigits(digits);
    // The counter goes in with its highest byte first, so 1 becomes seven zero bytes and then a 1.
    QByteArray message(8, Qt::Uninitialized);
    const auto bits = static_cast<quint64>(counter);
    for (int i = 0; i < 8; ++i)
        message[i] = static_cast<char>((bits >> (8 * (7 - i))) & 0xFF);

    const QByteArray digest = QMessageAuthenticationCode::hash(message, secret, algorithm.hash());
    const auto byte = [&digest](qsizetype i) { return static_cast<quint32>(static_cast<quint8>(digest.at(i))); };
    // The offset is 0 to 15, so the last byte read is at most number 18, within even the 20 bytes
    // of SHA-1, the shortest digest. Masking the top bit keeps the value within 31 bits.
    const qsizetype offset = byte(digest.size() - 1) & 0x0F;
    const quint32 value = (byte(offset) & 0x7F) << 24 | byte(offset + 1) << 16 | byte(offset + 2) << 8 | byte(offset + 3);

    // Ten digits need a modulus of 10^10, which does not fit 32 bits. The result is padded with
    // zeros: 1234000042 with 6 digits leaves 42, shown as "000042".
    qint64 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QStringLiteral("%1").arg(static_cast<qint64>(value) % modulus, digits, 10, QLatin1Char('0'));
}

QString Totp::generate(const QByteArray &secret, OtpAlgorithm algorithm, const QDateTime &at, int digits, int period)
{
    requirePeriod(period);
    return hotp(secret, at.toSecsSinceEpoch() / period, algorithm, digits);
}

int Totp::secondsRemaining(const QDateTime &time, int period)
{
    requirePeriod(period);
    // The remainder of a negative number is negative in C++, so the period is added before a
    // second modulo. At -10 with a period of 30 this gives 20 seconds in and 10 remaining, where a
    // plain remainder would give 40.
    const qint64 intoPeriod = ((time.toSecsSinceEpoch() % period) + period) % period;
    return period - static_cast<int>(intoPeriod);
}

} // namespace quillmar
