/*
 * Turns the server's description of a sign-in request into a Challenge. The resource, location and
 * risk go through their own readers, called by readRequestContext, which activity items use as
 * well. Members read without being stored are still checked for their JSON type.
 */
#include "api/challenge.h"

namespace quillmar {

ChallengeResource ChallengeResource::fromJson(const Json &object)
{
    json::text(object, "id");   // typed although not kept
    return {
        .name = json::text(object, "name"),
        .type = json::text(object, "type"),
        .protocol = json::text(object, "protocol"),
    };
}

ChallengeLocation ChallengeLocation::fromJson(const Json &object)
{
    for (const char *unused : {"city", "region", "country"})
        json::text(object, unused);
    return {
        .ip = json::text(object, "ip"),
        .display = json::text(object, "display"),
    };
}

ChallengeRiskInfo ChallengeRiskInfo::fromJson(const Json &object)
{
    ChallengeRiskInfo info;
    // Without a risk object the result keeps the unknown risk and an empty list of reasons.
    const Json *risk = json::objectMember(object, "risk");
    if (!risk)
        return info;
    info.risk = challengeRiskFromWire(json::text(*risk, "level"));
    if (const Json *reasons = json::arrayMember(*risk, "reasons")) {
        for (const Json &reason : *reasons)
            info.reasons.append(json::writtenAsText(reason));
    }
    return info;
}

Challenge Challenge::fromJson(const Json &object)
{
    Challenge challenge;
    challenge.status = challengeStatusFromWire(json::text(object, "status"));
    // A missing lifetime is taken as 60 seconds but a missing remainder as 0, the same values as
    // the struct's own defaults.
    challenge.ttlSeconds = json::lenientInt(object, "ttlSeconds").value_or(60);
    challenge.secondsRemaining = json::lenientInt(object, "secondsRemaining").value_or(0);
    challenge.requireBiometric = json::boolean(object, "requireBiometric").value_or(false);
    challenge.expiresAt = json::lenientTime(object, "expiresAt");
    challenge.requester = json::text(object, "requester");
    readRequestContext(object, challenge);
    // These numbers decide needsNumberMatch(): one readable entry makes it true, and no array
    // leaves it false. Entries that lenientInt cannot read are left out.
    if (const Json *choices = json::arrayMember(object, "matchChoices")) {
        for (const Json &choice : *choices) {
            if (const auto number = json::lenientInt(choice))
                challenge.matchChoices.append(*number);
        }
    }
    challenge.tenantName = json::lenientText(object, "tenantName");
    return challenge;
}

} // namespace quillmar
