#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// What a sign-in request is for, as a push names it.
enum class ChallengeKind { ad, radius, database, pamReveal, ssh, console, app, deviceAdd, other };

// The name a push carries ("pam_reveal"); empty for other.
QString challengeKindWire(ChallengeKind kind);
// The text the sheet and toasts show ("Password reveal").
QString challengeKindLabel(ChallengeKind kind);
// Nothing for no text or an empty one; a name matches in any letter case; any other text is other.
std::optional<ChallengeKind> parseChallengeKind(const std::optional<QString> &text);

} // namespace quillmar
