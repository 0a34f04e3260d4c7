#pragma once

#include "api/json_readers.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quillmar {

// An organisation the person signs in to.
struct SignInOrg {
    qint64 orgId = 0;
    std::optional<qint64> tenantId{};
    std::optional<QString> orgName{};
    std::optional<QString> orgHost{};

    // The name, else the host, else "Organization <id>".
    QString label() const;

    friend bool operator==(const SignInOrg &, const SignInOrg &) = default;
};

// One of the person's devices, offered for removal at the device limit. A member of the
// wrong type fails the answer (JsonTypeError).
struct SignInDevice {
    qint64 deviceId = 0;
    QString deviceName{};
    std::optional<QString> platform{};
    std::optional<QString> deviceModel{};
    std::optional<QDateTime> lastUsedAt{};

    static SignInDevice fromJson(const Json &object);
};

enum class SignInCheck { approveOnPhone, emailCode, adminApproval };

// "approve_on_phone", "email_code", "admin_approval".
QString signInCheckWire(SignInCheck check);

// The server accepts the device: the token enrolls it.
struct SignInToken {
    QString enrollmentToken{};
    qint64 orgId = 0;
    std::optional<qint64> tenantId{};
    std::optional<QString> email{};
};

// The account has the most devices allowed; one must go.
struct SignInAtLimit {
    QList<SignInDevice> devices{};
};

// An approval is still awaited; poll again.
struct SignInPending {};

struct SignInNeedsCheck {
    SignInCheck check = SignInCheck::approveOnPhone;
};

using SignInStep = std::variant<SignInToken, SignInAtLimit, SignInPending, SignInNeedsCheck>;

} // namespace quillmar
