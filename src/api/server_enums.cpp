/*
 * Translates the server's words into enum members, and a challenge status back into its word. Each
 * parser first brings the text to the letter case of its own table and then lets match() search
 * it, so an unfamiliar word ends as unknown and not as an error.
 */
#include "api/server_enums.h"

namespace quillmar {

namespace {

// The comparison is exact, so the caller must already have changed the text to the table's case.
// The table's length is deduced from the array, and a new row needs no other change.
template<typename Enum, std::size_t N>
Enum match(const std::optional<QString> &wire, const std::pair<const char *, Enum> (&table)[N], Enum fallback)
{
    if (!wire)
        return fallback;
    for (const auto &[text, member] : table) {
        if (*wire == QLatin1String(text))
            return member;
    }
    return fallback;
}

// Keeps a missing value missing, so that match() still sees it and returns the fallback.
std::optional<QString> lower(const std::optional<QString> &value)
{
    return value ? std::optional(value->toLower()) : std::nullopt;
}

} // namespace

ChallengeStatus challengeStatusFromWire(const std::optional<QString> &value)
{
    static const std::pair<const char *, ChallengeStatus> table[] = {
        {"pending", ChallengeStatus::pending},
        {"approved", ChallengeStatus::approved},
        {"denied", ChallengeStatus::denied},
        {"expired", ChallengeStatus::expired},
    };
    return match(lower(value), table, ChallengeStatus::unknown);
}

ChallengeRisk challengeRiskFromWire(const std::optional<QString> &value)
{
    static const std::pair<const char *, ChallengeRisk> table[] = {
        {"LOW", ChallengeRisk::low},
        {"MEDIUM", ChallengeRisk::medium},
        {"HIGH", ChallengeRisk::high},
    };
    // This table is in upper case, unlike the others, so the text is raised: "Low" becomes "LOW"
    // and gives low. A lower-case row added here would never match.
    return match(value ? std::optional(value->toUpper()) : std::nullopt, table, ChallengeRisk::unknown);
}

ResolutionSource resolutionSourceFromWire(const std::optional<QString> &value)
{
    static const std::pair<const char *, ResolutionSource> table[] = {
        {"device", ResolutionSource::device},
        {"provider_poll", ResolutionSource::providerPoll},
        {"ttl", ResolutionSource::ttl},
    };
    return match(lower(value), table, ResolutionSource::unknown);
}

InviteReason inviteReasonFromWire(const std::optional<QString> &value)
{
    static const std::pair<const char *, InviteReason> table[] = {
        {"ok", InviteReason::ok},
        {"used", InviteReason::used},
        {"expired", InviteReason::expired},
    };
    return match(lower(value), table, InviteReason::unknown);
}

QString challengeStatusName(ChallengeStatus status)
{
    // Without a default branch, compilers can warn when a new member has no case. The return below
    // the switch serves unknown.
    switch (status) {
    case ChallengeStatus::pending:
        return QStringLiteral("pending");
    case ChallengeStatus::approved:
        return QStringLiteral("approved");
    case ChallengeStatus::denied:
        return QStringLiteral("denied");
    case ChallengeStatus::expired:
        return QStringLiteral("expired");
    case ChallengeStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace quillmar
