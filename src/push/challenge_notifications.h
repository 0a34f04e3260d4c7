#pragma once

#include "models/push_envelope.h"
#include "platform/toast_notifications.h"
#include "push/push_payload.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillmar {

// The toast id of a request: the same in every run, so a later run can withdraw it.
int notificationIdFor(const QString &flow, const QString &challengeId);

// Shows the request's toast, carrying the whole payload so that an activation can rebuild
// the request; nothing when the payload is no request. Toast failures pass to the caller.
QCoro::Task<> showChallengeNotification(platform::ToastNotifications &toasts, PushPayload payload);
// The request a toast carries, rebuilt from the toast's payload text.
std::optional<PushEnvelope> requestOfToast(const std::optional<QString> &payload);

QCoro::Task<> cancelChallengeNotification(platform::ToastNotifications &toasts, QString challengeId, QString flow);

} // namespace quillmar
