/*
 * Keeps the kinds of sign-in request in one table that is read in both directions: by kind for the
 * wire name and the label, by wire name for parsing.
 */
#include "models/challenge_kind.h"

#include <array>

namespace quillmar {

namespace {

struct KindInfo {
    ChallengeKind kind;
    const char *wire;
    const char *label;
};

// In the order parsing tries them.
constexpr std::array<KindInfo, 9> kinds{{
    {ChallengeKind::ad, "ad", "Windows sign-in"},
    {ChallengeKind::radius, "radius", "VPN sign-in"},
    {ChallengeKind::database, "database", "Database sign-in"},
    {ChallengeKind::pamReveal, "pam_reveal", "Password reveal"},
    {ChallengeKind::ssh, "ssh", "Server sign-in"},
    {ChallengeKind::console, "console", "Console sign-in"},
    {ChallengeKind::app, "app", "App sign-in"},
    {ChallengeKind::deviceAdd, "device_add", "Add a new phone"},
    {ChallengeKind::other, "", "Sign-in request"},
}};

const KindInfo &infoOf(ChallengeKind kind)
{
    for (const KindInfo &info : kinds) {
        if (info.kind == kind)
            return info;
    }
    // A kind without a row gets the last one, so the row of other must stay at the end.
    return kinds.back();
}

} // namespace

QString challengeKindWire(ChallengeKind kind)
{
    return QString::fromLatin1(infoOf(kind).wire);
}

QString challengeKindLabel(ChallengeKind kind)
{
    return QString::fromLatin1(infoOf(kind).label);
}

std::optional<ChallengeKind> parseChallengeKind(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // The table's names are in lower case, so lowering the text once is enough: "PAM_Reveal"
    // becomes "pam_reveal" and gives pamReveal.
    const QString wire = text->toLower();
    for (const KindInfo &info : kinds) {
        // other's empty name never matches: the text is not empty.
        if (wire == QLatin1String(info.wire))
            return info.kind;
    }
    // Text that names no known kind is still a request, unlike missing text, which gives nothing.
    return ChallengeKind::other;
}

} // namespace quillmar
