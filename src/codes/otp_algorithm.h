#pragma once

#include <QCryptographicHash>
#include <QString>

#include <optional>

namespace quillmar {

// The hash under a one-time code's HMAC.
class OtpAlgorithm {
public:
    enum Value { sha1, sha256, sha512 };

    constexpr OtpAlgorithm(Value value = sha1) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Never fails: anything but the names of SHA-256 and SHA-512 is SHA-1.
    static OtpAlgorithm parse(const std::optional<QString> &text);

    // "SHA1", "SHA256" or "SHA512": what setup links carry and the stored list holds.
    QString wireName() const;
    QCryptographicHash::Algorithm hash() const;

private:
    Value m_value;
};

} // namespace quillmar
