#pragma once

#include "api/json_readers.h"
#include "models/challenge_kind.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmar {

// One sign-in request as it was received: from a push, a toast or a server's pending list.
struct PushEnvelope {
    QString challengeId{};   // never empty
    QString flow = QStringLiteral("ad");
    qint64 orgId = 0;
    QString fetchToken{};   // empty for a request taken from a pending list
    std::optional<QString> baseUrl{};
    std::optional<QDateTime> expiresAt{};   // UTC
    std::optional<QString> email{};
    std::optional<QString> bindingMessage{};
    std::optional<ChallengeKind> kind{};
    std::optional<QString> appName{};
    std::optional<QString> deploymentId{};   // set only for a request taken from a pending list

    // The directory flow, which answers at its own endpoint.
    bool isAdFlow() const;

    // Keys in snake_case or camelCase, values of any JSON type read as their text. Nothing
    // without a challenge id, a fetch token and a whole-number organisation id.
    static std::optional<PushEnvelope> tryParse(const Json &payload);

    friend bool operator==(const PushEnvelope &, const PushEnvelope &) = default;
};

} // namespace quillmar
