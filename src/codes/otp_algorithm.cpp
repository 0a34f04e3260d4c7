/*
 * Translates an algorithm between its text name, the enum and Qt's hash identifier. Each name that
 * wireName gives is read back by parse as the same value.
 */
#include "codes/otp_algorithm.h"

namespace quillmar {

OtpAlgorithm OtpAlgorithm::parse(const std::optional<QString> &text)
{
    if (!text)
        return sha1;
    // Case and hyphens do not count: "sha-256" becomes "SHA256".
    const QString name = text->toUpper().remove(QLatin1Char('-'));
    if (name == QLatin1String("SHA256"))
        return sha256;
    if (name == QLatin1String("SHA512"))
        return sha512;
    return sha1;
}

QString OtpAlgorithm::wireName() const
{
    switch (m_value) {
    case sha1:
        return QStringLiteral("SHA1");
    case sha256:
        return QStringLiteral("SHA256");
    case sha512:
        return QStringLiteral("SHA512");
    }
    // A value added to the enum needs a case here and in hash(), since running past either switch
    // is undefined behaviour.
    Q_UNREACHABLE();
}

QCryptographicHash::Algorithm OtpAlgorithm::hash() const
{
    switch (m_value) {
    case sha1:
        return QCryptographicHash::Sha1;
    case sha256:
        return QCryptographicHash::Sha256;
    case sha512:
        return QCryptographicHash::Sha512;
    }
    Q_UNREACHABLE();
}

} // namespace quillmar
