/*
 * Maps a request status to a label and two colours, held as references to AppColors members so
 * that each user resolves them against its own theme.
 */
#include "screens/activity/activity_status_look.h"

namespace quillmar {

ActivityStatusLook ActivityStatusLook::of(ChallengeStatus status)
{
    switch (status) {
    case ChallengeStatus::pending:
        return {QStringLiteral("Pending"), &AppColors::accent, &AppColors::accentSoft};
    case ChallengeStatus::approved:
        return {QStringLiteral("Approved"), &AppColors::success, &AppColors::successSoft};
    case ChallengeStatus::denied:
        return {QStringLiteral("Denied"), &AppColors::danger, &AppColors::dangerSoft};
    case ChallengeStatus::expired:
        return {QStringLiteral("Expired"), &AppColors::warning, &AppColors::warningSoft};
    case ChallengeStatus::unknown:
        break;
    }
    // Also catches a value outside the enumerators, so every input gets a look.
    return {QStringLiteral("Unknown"), &AppColors::text3, &AppColors::card};
}

} // namespace quillmar
