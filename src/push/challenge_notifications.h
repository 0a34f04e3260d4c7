#pragma once

#include "platform/toast_notifications.h"
#include "push/push_payload.h"

#include <QCoroTask>
#include <QString>

namespace quillmar {

// The toast id of a request: the same in every run, so a later run can withdraw it.
int notificationIdFor(const QString &flow, const QString &challengeId);

// Shows the request's toast, carrying the whole payload so that an activation can rebuild
// the request; nothing when the payload is no request. Toast failures pass to the caller.
QCoro::Task<> showChallengeNotification(platform::ToastNotifications &toasts, PushPayload payload);
QCoro::Task<> cancelChallengeNotification(platform::ToastNotifications &toasts, QString challengeId, QString flow);

} // namespace quillmar
