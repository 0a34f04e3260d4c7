#pragma once

#include "api/format_error.h"

#include <QByteArray>
#include <QString>

namespace quillmar {

// A character outside the base32 alphabet. It names the character and where it stands in
// the normalised key, never the key itself, so the message is safe to show or log.
class Base32FormatError final : public FormatError {
public:
    Base32FormatError(QString character, qsizetype position);

    const QString &character() const { return m_character; }
    qsizetype position() const { return m_position; }

private:
    QString m_character;
    qsizetype m_position;
};

// Setup keys in the RFC 4648 base32 alphabet, as people type them: grouped, padded or in
// lower case.
class Base32 {
public:
    // Drops white space, "-", "_" and "=" and upper-cases the rest.
    static QString normalize(const QString &text);
    // Leftover bits that do not fill a byte are dropped; the length is not checked.
    static QByteArray decode(const QString &text);
    // A non-empty key of alphabet characters whose length whole bytes can produce.
    static bool isValid(const QString &text);
};

} // namespace quillmar
