#pragma once

#include <QString>

#include <optional>

namespace quillmar {

enum class ChallengeStatus { pending, approved, denied, expired, unknown };
enum class ChallengeRisk { low, medium, high, unknown };
enum class ResolutionSource { device, providerPoll, ttl, unknown };
enum class InviteReason { ok, used, expired, unknown };

// Wire values are matched case-insensitively; anything else, null included, is unknown.
ChallengeStatus challengeStatusFromWire(const std::optional<QString> &value);
ChallengeRisk challengeRiskFromWire(const std::optional<QString> &value);
ResolutionSource resolutionSourceFromWire(const std::optional<QString> &value);
InviteReason inviteReasonFromWire(const std::optional<QString> &value);

// The member's own name ("pending", "providerPoll"), as the activity filter sends it.
QString challengeStatusName(ChallengeStatus status);

} // namespace quillmar
