/*
 * Turns the outcome of a toast action into the title and body of the follow-up toast. The envelope
 * matters only for the approved and denied texts, which name what was asked for; the other
 * outcomes have fixed wording.
 */
#include "push/quick_outcome.h"

#include "models/push_envelope.h"

namespace quillmar {

OutcomeToast outcomeToast(QuickOutcome outcome, const PushEnvelope &envelope)
{
    // The app name wins when present, even if empty; otherwise the kind gives the label, with an
    // absent kind counted as other.
    const QString label = envelope.appName.value_or(challengeKindLabel(envelope.kind.value_or(ChallengeKind::other)));
    switch (outcome) {
    case QuickOutcome::approved:
        return {QStringLiteral("Approved"), label};
    case QuickOutcome::denied:
        return {QStringLiteral("Denied"), label + QStringLiteral(" — if this wasn't you, tell your administrator.")};
    case QuickOutcome::wrongNumber:
        return {QStringLiteral("Number didn't match"),
                QStringLiteral("The request was denied. Sign in again to get a new one.")};
    case QuickOutcome::needsApp:
        return {QStringLiteral("Confirm it's you"), QStringLiteral("Tap to finish approving in the app.")};
    case QuickOutcome::alreadyAnswered:
        return {QStringLiteral("Already answered"), QStringLiteral("This request was answered on another phone.")};
    case QuickOutcome::expired:
        return {QStringLiteral("Request expired"), QStringLiteral("Sign in again to get a new request.")};
    case QuickOutcome::notOurs:
        return {QStringLiteral("Not on this phone"),
                QStringLiteral("This phone is no longer signed in to that organization.")};
    // Breaks to the shared return below, which also covers a value outside the enumeration.
    case QuickOutcome::failed:
        break;
    }
    return {QStringLiteral("Couldn't send your answer"), QStringLiteral("Tap to open Quillmar and try again.")};
}

} // namespace quillmar
