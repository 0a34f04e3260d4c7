#pragma once

#include "api/json_readers.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace quillmar {

// The one browser sign-in in progress. State and verifier are secrets: never shown or logged.
struct PendingOrgSignIn {
    static constexpr std::chrono::seconds lifetime{900};

    QString orgHost{};
    QString state{};
    QString codeVerifier{};
    QDateTime startedAt{};   // UTC

    // Expired once more than the lifetime has passed since the start.
    bool isExpired(const QDateTime &now) const;

    Json toJson() const;
    // Nothing unless "state" and "codeVerifier" are texts and "startedAt" an ISO 8601 time.
    static std::optional<PendingOrgSignIn> fromJson(const Json &object);
};

} // namespace quillmar
