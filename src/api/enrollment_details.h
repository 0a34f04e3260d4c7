#pragma once

#include "api/json_readers.h"
#include "api/server_enums.h"

#include <QString>

#include <optional>

namespace quillmar {

// The server's verdict on an invite.
struct EnrollmentDetails {
    InviteReason reason = InviteReason::unknown;
    std::optional<QString> email{};
    std::optional<QString> orgName{};
    std::optional<QString> orgHost{};
    std::optional<QString> role{};
    std::optional<QString> roleSource{};
    std::optional<QString> baseUrl{};
    std::optional<qint64> tenantId{};

    // "Job title" or "Role".
    QString roleLabel() const;

    static EnrollmentDetails fromJson(const Json &object);
};

} // namespace quillmar
