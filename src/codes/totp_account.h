#pragma once

#include "codes/otp_algorithm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillmar {

// One service for which the user keeps one-time codes.
struct TotpAccount {
    QString id{};
    QString issuer{};
    QString accountName{};
    QString secret{};   // base32
    OtpAlgorithm algorithm = OtpAlgorithm::sha1;
    int digits = 6;
    int period = 30;

    // The name shown for the entry everywhere.
    QString displayName() const { return issuer.isEmpty() ? accountName : issuer; }

    // Throws Base32FormatError when the key no longer decodes, and std::invalid_argument when
    // the stored digits or period are out of range: either way the entry is unreadable.
    QString code(const QDateTime &at) const;
    QByteArray secretBytes() const;
    int secondsRemaining(const QDateTime &at) const;

    // "123 456": the code split into two halves; codes under 6 characters stay whole.
    static QString format(const QString &code);

    // Nothing when the text is no usable "otpauth://totp/" link; never throws.
    static std::optional<TotpAccount> tryParseUri(const QString &text);
    // Throws FormatError when the key is not valid base32.
    static TotpAccount manual(const QString &issuer, const QString &accountName, const QString &secret,
                              OtpAlgorithm algorithm = OtpAlgorithm::sha1, int digits = 6, int period = 30);

    // Throws FormatError for a member of the wrong type; values are taken without range checks.
    static TotpAccount fromJson(const nlohmann::ordered_json &object);
    nlohmann::ordered_json toJson() const;
};

} // namespace quillmar
