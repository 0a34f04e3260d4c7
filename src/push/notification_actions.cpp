/*
 * Turns a toast button into an answer and replaces the toast with the outcome.
 * handleNotificationAction reads the action, rebuilds the request from the toast's payload and
 * lets the responder send the answer, unless an approval needs Windows Hello first.
 * onBackgroundNotificationAction prepares the toasts, a responder of its own and the stored
 * biometric setting, then takes the same path.
 */
#include "push/notification_actions.h"

#include "push/build_constants.h"
#include "push/challenge_notifications.h"
#include "push/push_payload.h"
#include "security/app_lock.h"

namespace quillmar {

namespace {

const QString numberPrefix = QStringLiteral("n:");

} // namespace

QCoro::Task<std::optional<QuickOutcome>> handleNotificationAction(platform::NotificationResponse response,
                                                                  platform::ToastNotifications &toasts,
                                                                  QuickResponder &responder, bool approvalBiometric,
                                                                  bool appOpening)
{
    const QString &action = response.actionId;
    // "n:42" gives 42, while "n:" or "n:x" gives nothing, and the function then ends below without
    // touching the toast.
    const std::optional<qint64> number =
        action.startsWith(numberPrefix) ? wholeNumber(action.mid(numberPrefix.size())) : std::nullopt;
    if (action != QLatin1String("approve") && action != QLatin1String("deny") && !number)
        co_return std::nullopt;
    const auto envelope = requestOfToast(response.payload);
    if (!envelope)
        co_return std::nullopt;

    const int id = notificationIdFor(envelope->flow, envelope->challengeId);
    // Choosing a number is itself an approval, so it meets the same biometric condition as
    // "approve"; a denial goes straight to the responder.
    const bool approved = action == QLatin1String("approve") || number.has_value();

    QuickOutcome outcome = QuickOutcome::needsApp;
    if (approved && approvalBiometric) {
        // Windows Hello must confirm the approval, which only the program can ask for.
        if (appOpening) {
            // The caller opens the request itself on needsApp, so the toast is withdrawn and no
            // outcome toast takes its place.
            toasts.cancel(id);
            co_return outcome;
        }
    } else {
        auto answering = responder.respond(*envelope, approved, number);
        outcome = co_await std::move(answering);
    }

    const OutcomeToast toast = outcomeToast(outcome, *envelope);
    // For these two outcomes the new toast carries the payload again, so that activating it can
    // rebuild the request; with any other outcome it carries none.
    const bool opensRequest = outcome == QuickOutcome::needsApp || outcome == QuickOutcome::failed;
    auto showing = showOutcomeNotification(toasts, id, toast.title, toast.body,
                                           opensRequest ? response.payload : std::nullopt);
    co_await std::move(showing);
    co_return outcome;
}

QCoro::Task<> showOutcomeNotification(platform::ToastNotifications &toasts, int id, QString title, QString body,
                                      std::optional<QString> payload)
{
    toasts.show(id, title, body, payload);
    co_return;
}

QCoro::Task<> onBackgroundNotificationAction(platform::NotificationResponse response,
                                             platform::ToastNotifications &toasts, StandalonePlatform platform)
{
    // No activation handler: activations of this run belong to the program's next start.
    toasts.initialize({build::toastDisplayName, build::appUserModelId, build::toastActivatorId}, {});
    auto building = QuickResponder::standalone(platform);
    const std::unique_ptr<QuickResponder> responder = co_await std::move(building);
    const bool approvalBiometric = AppLock::readApprovalBiometric(platform.storage);
    // With appOpening false, an approval that needs Windows Hello ends as a needsApp toast, which
    // still holds the request.
    auto handling = handleNotificationAction(std::move(response), toasts, *responder, approvalBiometric, false);
    co_await std::move(handling);
}

} // namespace quillmar
