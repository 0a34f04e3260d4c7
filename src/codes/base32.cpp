/*
 * Turns a typed setup key into bytes. Checking and decoding start from the same normalised text
 * and the same alphabet, so they agree on which characters count. They differ on length: isValid
 * refuses an empty or impossible one, while decode takes any and throws only on a bad character.
 */
#include "codes/base32.h"

namespace quillmar {
namespace {

constexpr QLatin1StringView kAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('=');
}

// The value of an alphabet character, or -1.
int valueOf(QChar c)
{
    return kAlphabet.indexOf(c);
}

} // namespace

Base32FormatError::Base32FormatError(QString character, qsizetype position)
    : FormatError(QStringLiteral("Not a base32 character: \"%1\"").arg(character).toStdString()),
      m_character(std::move(character)),
      m_position(position)
{
}

QString Base32::normalize(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isSeparator(c))
            kept.append(c);
    }
    return kept.toUpper();
}

QByteArray Base32::decode(const QString &text)
{
    const QString key = normalize(text);
    QByteArray bytes;
    bytes.reserve(key.size() * 5 / 8);
    // Each character adds 5 bits at the low end, and a byte leaves as soon as 8 are waiting. "MY"
    // is 12 and 24, so the buffer holds 408 in 10 bits; shifting by 2 gives 102, the byte "f", and
    // 2 bits stay behind. Bytes already taken are never cleared: the 0xFF mask hides them, and
    // unsigned overflow drops them later.
    quint64 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const int value = valueOf(key.at(i));
        if (value < 0) {
            // A character outside the basic plane is named whole, not as half a pair.
            const bool pair = key.at(i).isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate();
            throw Base32FormatError(key.mid(i, pair ? 2 : 1), i);
        }
        buffer = (buffer << 5) | static_cast<quint64>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

bool Base32::isValid(const QString &text)
{
    const QString key = normalize(text);
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (valueOf(c) < 0)
            return false;
    }
    // One to five bytes need 2, 4, 5, 7 or 8 characters, so a remainder of 1, 3 or 6 means that a
    // character is missing or extra.
    switch (key.size() % 8) {
    case 1:
    case 3:
    case 6:
        return false;
    default:
        return true;
    }
}

} // namespace quillmar
