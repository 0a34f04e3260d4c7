/*
 * Converts the record of a pending browser sign-in to and from the JSON kept in protected storage,
 * and measures its age against a time the caller passes in.
 */
#include "enrollment/pending_org_sign_in.h"

namespace quillmar {
namespace {

std::optional<QString> textMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::toQString(*found);
}

} // namespace

bool PendingOrgSignIn::isExpired(const QDateTime &now) const
{
    // The comparison is strict: at 900000 ms the sign-in still counts, at 900001 ms it has
    // expired.
    return startedAt.msecsTo(now) > std::chrono::milliseconds(lifetime).count();
}

Json PendingOrgSignIn::toJson() const
{
    return {
        {"orgHost", json::toStd(orgHost)},
        {"state", json::toStd(state)},
        {"codeVerifier", json::toStd(codeVerifier)},
        {"startedAt", json::toStd(startedAt.toUTC().toString(Qt::ISODateWithMs))},
    };
}

std::optional<PendingOrgSignIn> PendingOrgSignIn::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto state = textMember(object, "state");
    const auto codeVerifier = textMember(object, "codeVerifier");
    const auto startedAt = textMember(object, "startedAt");
    if (!state || !codeVerifier || !startedAt)
        return std::nullopt;
    const QDateTime started = QDateTime::fromString(*startedAt, Qt::ISODateWithMs);
    // An invalid time cannot be kept, because msecsTo returns 0 for it and the record would then
    // never expire.
    if (!started.isValid())
        return std::nullopt;

    // Unlike the other members, the host may be missing and becomes an empty text; completing a
    // sign-in does not read it.
    const auto orgHost = object.find("orgHost");
    return PendingOrgSignIn{
        .orgHost = orgHost == object.end() ? QString() : json::writtenAsText(*orgHost),
        .state = *state,
        .codeVerifier = *codeVerifier,
        .startedAt = started.toUTC(),
    };
}

} // namespace quillmar
