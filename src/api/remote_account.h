/*
 * Holds one account as a plain value that can be copied, compared field by field and turned to and
 * from JSON.
 */
#pragma once

#include "api/json_readers.h"

#include <QString>

#include <optional>

namespace quillmar {

// One account of the person on a server.
struct RemoteAccount {
    // Stays 0 when the JSON has no readable id.
    qint64 id = 0;
    std::optional<qint64> orgId{};
    std::optional<qint64> tenantId{};
    std::optional<QString> tenantName{};
    QString email{};
    std::optional<QString> identityKind{};
    std::optional<QString> displayName{};
    bool pushEnabled = true;
    bool requireBiometric = false;

    // "Directory", "Platform" or empty.
    QString kindLabel() const;

    // Only the arguments that hold a value replace a field; this object stays unchanged.
    RemoteAccount copyWith(std::optional<QString> displayName, std::optional<bool> pushEnabled = {},
                           std::optional<bool> requireBiometric = {}) const;

    static RemoteAccount fromJson(const Json &object);
    Json toJson() const;

    friend bool operator==(const RemoteAccount &, const RemoteAccount &) = default;
};

} // namespace quillmar
