#pragma once

#include "api/remote_account.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar {

// The server's record of this computer on that server.
struct DeviceProfile {
    std::optional<QString> deviceName{};
    std::optional<QString> platform{};
    std::optional<QString> pushTransport{};
    bool pushEnabled = true;
    bool hasBiometricKey = false;
    std::optional<QDateTime> enrolledAt{};
    std::optional<QDateTime> lastUsedAt{};

    static DeviceProfile fromJson(const Json &object);
    Json toJson() const;

    friend bool operator==(const DeviceProfile &, const DeviceProfile &) = default;
};

// The answer of the accounts list: this computer's profile and the person's accounts.
struct DeviceAccounts {
    DeviceProfile device{};
    QList<RemoteAccount> accounts{};

    static DeviceAccounts fromJson(const Json &object);
    Json toJson() const;
};

} // namespace quillmar
