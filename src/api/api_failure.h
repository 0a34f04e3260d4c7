/*
 * Defines the server client's errors as one family, so a caller can catch ApiFailure for all of
 * them or a single class for one case. The base is abstract and holds the message. The concrete
 * classes are final and add a name and, in some, a detail such as a reason or a status.
 * className() feeds toString(), which in turn feeds what().
 */
#pragma once

#include "api/server_enums.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace quillmar {

// A failure of the server client. Its text form is "<class name>: <message>".
class ApiFailure : public std::exception {
public:
    explicit ApiFailure(QString message);

    const QString &message() const { return m_message; }
    // Spelled out by hand in each class, so renaming a class means changing its text too; it
    // appears in what().
    virtual QString className() const = 0;
    QString toString() const;
    const char *what() const noexcept override;

private:
    QString m_message;
    // Filled by the first call of what(), which is const, hence mutable.
    mutable std::string m_what;
};

// The server cannot be reached, does not answer in time, or the TLS handshake failed.
class NetworkFailure final : public ApiFailure {
public:
    // The flag is false unless the thrower sets it, so a TLS failure must be marked explicitly.
    explicit NetworkFailure(QString message, bool tls = false);
    QString className() const override { return QStringLiteral("NetworkFailure"); }
    bool tls() const { return m_tls; }

private:
    bool m_tls;
};

// The inherited constructor has no default message, so the thrower must supply one.
class UnauthorizedFailure final : public ApiFailure {
public:
    using ApiFailure::ApiFailure;
    QString className() const override { return QStringLiteral("UnauthorizedFailure"); }
};

class InviteFailure final : public ApiFailure {
public:
    // When no reason is passed, reason() answers unknown, so callers must handle that value.
    explicit InviteFailure(QString message, InviteReason reason = InviteReason::unknown);
    QString className() const override { return QStringLiteral("InviteFailure"); }
    InviteReason reason() const { return m_reason; }

private:
    InviteReason m_reason;
};

class ConflictFailure final : public ApiFailure {
public:
    using ApiFailure::ApiFailure;
    QString className() const override { return QStringLiteral("ConflictFailure"); }
};

class ServerFailure final : public ApiFailure {
public:
    explicit ServerFailure(QString message, std::optional<int> status = std::nullopt);
    QString className() const override { return QStringLiteral("ServerFailure"); }
    // Nothing when no status was given, which differs from a status of 0.
    std::optional<int> status() const { return m_status; }

private:
    std::optional<int> m_status;
};

class AlreadyResolvedFailure final : public ApiFailure {
public:
    using ApiFailure::ApiFailure;
    QString className() const override { return QStringLiteral("AlreadyResolvedFailure"); }
};

class ChallengeExpiredFailure final : public ApiFailure {
public:
    using ApiFailure::ApiFailure;
    QString className() const override { return QStringLiteral("ChallengeExpiredFailure"); }
};

class NotEnrolledFailure final : public ApiFailure {
public:
    // Made without arguments, its text form is "NotEnrolledFailure: no key for this deployment".
    explicit NotEnrolledFailure(QString message = QStringLiteral("no key for this deployment"));
    QString className() const override { return QStringLiteral("NotEnrolledFailure"); }
};

class DeviceRevokedFailure final : public ApiFailure {
public:
    explicit DeviceRevokedFailure(QString message = QStringLiteral("device_revoked"));
    QString className() const override { return QStringLiteral("DeviceRevokedFailure"); }
};

class MaxDevicesFailure final : public ApiFailure {
public:
    explicit MaxDevicesFailure(QString message = QStringLiteral("max_devices"));
    QString className() const override { return QStringLiteral("MaxDevicesFailure"); }
};

// This computer already belongs to another person.
class DifferentPersonFailure final : public ApiFailure {
public:
    // Without an owner address, userMessage() says "another person" instead of naming the owner.
    explicit DifferentPersonFailure(QString message, std::optional<QString> ownerEmail = std::nullopt);
    QString className() const override { return QStringLiteral("DifferentPersonFailure"); }
    const std::optional<QString> &ownerEmail() const { return m_ownerEmail; }
    // The text shown to the user.
    QString userMessage() const;

private:
    std::optional<QString> m_ownerEmail;
};

class WrongNumberFailure final : public ApiFailure {
public:
    // This default is a full sentence, unlike the short "max_devices" of MaxDevicesFailure.
    explicit WrongNumberFailure(
        QString message = QStringLiteral("The number didn't match, so the request was denied."));
    QString className() const override { return QStringLiteral("WrongNumberFailure"); }
};

} // namespace quillmar
