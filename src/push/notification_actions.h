#pragma once

#include "platform/toast_notifications.h"
#include "push/quick_outcome.h"
#include "push/quick_responder.h"

#include <QCoroTask>

#include <optional>

namespace quillmar {

// Answers a toast action ("approve", "deny", or "n:" and a number) without the sheet when
// that is safe, and shows the outcome as a toast in place of the request's. Nothing for any
// other action or a payload that is no request. Toast failures pass to the caller.
QCoro::Task<std::optional<QuickOutcome>> handleNotificationAction(platform::NotificationResponse response,
                                                                  platform::ToastNotifications &toasts,
                                                                  QuickResponder &responder, bool approvalBiometric,
                                                                  bool appOpening = false);

QCoro::Task<> showOutcomeNotification(platform::ToastNotifications &toasts, int id, QString title, QString body,
                                      std::optional<QString> payload);

// For a notification layer that delivers actions while no program instance runs; nothing in
// the running program calls it.
QCoro::Task<> onBackgroundNotificationAction(platform::NotificationResponse response,
                                             platform::ToastNotifications &toasts, StandalonePlatform platform);

} // namespace quillmar
