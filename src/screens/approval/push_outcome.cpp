/*
 * Turns the final state of a ChallengeModel into the icon, colour, texts and button of a result
 * page. ofDone checks the special endings first and then goes by the challenge's status, while
 * ofError covers a request that could not be loaded. Both only read the model and return a
 * finished value.
 */
#include "screens/approval/push_outcome.h"

#include "models/challenge_model.h"
#include "widgets/outside_text.h"

namespace quillmar {

namespace {

const QString doneButton = QStringLiteral("Done");
const QString dismissButton = QStringLiteral("Dismiss");

// What an approval granted access to: the resource, else the requester.
QString subjectOf(const std::optional<Challenge> &challenge)
{
    // Each optional is tested before the next is reached, and an empty name counts as none, so the
    // requester gets its turn.
    if (challenge && challenge->resource && challenge->resource->name && !challenge->resource->name->isEmpty())
        return withoutBidiControls(*challenge->resource->name);
    if (challenge && challenge->requester && !challenge->requester->isEmpty())
        return withoutBidiControls(*challenge->requester);
    return QStringLiteral("the resource");
}

} // namespace

PushOutcome PushOutcome::ofDone(const ChallengeModel &model)
{
    const auto &challenge = model.challenge();
    // Without a challenge the status is unknown, which leads to the general text at the end.
    const ChallengeStatus status = challenge ? challenge->status : ChallengeStatus::unknown;
    // Tested before the status, because a denied status would otherwise give the plain "Request
    // denied" page and hide the reason.
    if (model.wrongNumber()) {
        return {AppIcon::close, &AppColors::danger, QStringLiteral("Number didn't match"),
                QStringLiteral("The number you picked isn't the one on the sign-in screen, so the request was denied. "
                               "Sign in again to get a new request."),
                doneButton};
    }
    // Also ahead of the switch: a request approved on another phone would otherwise read as
    // "Access granted" here.
    if (model.resolvedElsewhere()) {
        // Any status besides approved and denied gets the neutral "It was answered".
        const QString how = status == ChallengeStatus::approved ? QStringLiteral("It was approved")
                            : status == ChallengeStatus::denied ? QStringLiteral("It was denied")
                                                                : QStringLiteral("It was answered");
        return {AppIcon::devices, &AppColors::text2, QStringLiteral("Answered on another phone"),
                how + QStringLiteral(" on another of your devices. Nothing to do here."), dismissButton};
    }
    switch (status) {
    case ChallengeStatus::approved:
        return {AppIcon::check, &AppColors::success, QStringLiteral("Approved"),
                QStringLiteral("Access granted to ") + subjectOf(challenge) + QStringLiteral(" · just now"), doneButton};
    case ChallengeStatus::denied:
        return {AppIcon::close, &AppColors::danger, QStringLiteral("Request denied"),
                QStringLiteral("If this wasn't you, your security team has been alerted automatically."), doneButton};
    case ChallengeStatus::expired: {
        const qint64 ttl = challenge ? challenge->ttlSeconds : 60;
        // The challenge's own lifetime goes into the text: a ttl of 90 reads "after 90 seconds".
        return {AppIcon::clock, &AppColors::warning, QStringLiteral("Request expired"),
                QStringLiteral("It timed out after %1 seconds. Trigger the sign-in again to get a fresh request.").arg(ttl),
                dismissButton};
    }
    // Neither status names a result, so both leave the switch for the general text. With no
    // default case, compilers can warn when a new status is not handled.
    case ChallengeStatus::pending:
    case ChallengeStatus::unknown:
        break;
    }
    return {AppIcon::info, &AppColors::text2, QStringLiteral("Already handled"),
            QStringLiteral("This request was answered somewhere else. Nothing to do."), dismissButton};
}

PushOutcome PushOutcome::ofError(const ChallengeModel &model)
{
    const auto &error = model.error();
    // A missing and an empty error message both give the general sentence, so the page does not
    // end up without an explanation.
    return {AppIcon::errorOutline, &AppColors::danger, QStringLiteral("Couldn't load this request"),
            error && !error->isEmpty() ? withoutBidiControls(*error) : QStringLiteral("Something went wrong."),
            dismissButton};
}

} // namespace quillmar
