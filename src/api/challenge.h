#pragma once

#include "api/json_readers.h"
#include "api/server_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar {

struct ChallengeResource {
    std::optional<QString> name{};
    std::optional<QString> type{};
    std::optional<QString> protocol{};

    static ChallengeResource fromJson(const Json &object);
};

struct ChallengeLocation {
    std::optional<QString> ip{};
    std::optional<QString> display{};

    static ChallengeLocation fromJson(const Json &object);
};

// The risk the server sees in a request, with its reasons in the server's order.
struct ChallengeRiskInfo {
    ChallengeRisk risk = ChallengeRisk::unknown;
    QList<QString> reasons{};

    // From the "risk" member of a request or activity item.
    static ChallengeRiskInfo fromJson(const Json &object);
};

// Reads what a request is about, which requests and activity items describe alike: its
// resource, location, risk with reasons, and binding message.
template<typename Record> void readRequestContext(const Json &object, Record &record)
{
    if (const Json *resource = json::objectMember(object, "resource"))
        record.resource = ChallengeResource::fromJson(*resource);
    if (const Json *location = json::objectMember(object, "location"))
        record.location = ChallengeLocation::fromJson(*location);
    auto risk = ChallengeRiskInfo::fromJson(object);
    record.risk = risk.risk;
    record.reasons = std::move(risk.reasons);
    record.bindingMessage = json::text(object, "bindingMessage");
}

// One sign-in request as the server describes it.
struct Challenge {
    ChallengeStatus status = ChallengeStatus::unknown;
    qint64 ttlSeconds = 60;
    qint64 secondsRemaining = 0;
    bool requireBiometric = false;
    std::optional<QDateTime> expiresAt{};
    std::optional<QString> requester{};
    std::optional<ChallengeResource> resource{};
    std::optional<ChallengeLocation> location{};
    ChallengeRisk risk = ChallengeRisk::unknown;
    QList<QString> reasons{};
    std::optional<QString> bindingMessage{};
    QList<qint64> matchChoices{};
    std::optional<QString> tenantName{};

    bool needsNumberMatch() const { return !matchChoices.isEmpty(); }

    // Throws JsonTypeError when a typed member has another JSON type.
    static Challenge fromJson(const Json &object);
};

} // namespace quillmar
