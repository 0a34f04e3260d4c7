/*
 * Ties a toast to the request it stands for. The id is computed from flow and challenge id, so
 * withdrawing a toast needs no stored table, and the toast carries its payload as JSON text, which
 * requestOfToast parses back through the same PushEnvelope::tryParse that admitted it.
 */
#include "push/challenge_notifications.h"

#include "crypto/stable_hash.h"

namespace quillmar {

int notificationIdFor(const QString &flow, const QString &challengeId)
{
    // Clearing the top bit keeps the id from being negative: a hash of 0x80000005 gives 5. The
    // flow enters as written, so "AD" and "ad" give different ids.
    return static_cast<int>(fnv1a32(flow + u':' + challengeId) & 0x7fffffffu);
}

QCoro::Task<> showChallengeNotification(platform::ToastNotifications &toasts, PushPayload payload)
{
    const Json data = payloadToJson(payload);
    const auto envelope = PushEnvelope::tryParse(data);
    if (!envelope)
        co_return;

    QString title;
    if (const auto given = payloadText(payload, QStringLiteral("title"))) {
        title = *given;
    } else {
        title = challengeKindLabel(envelope->kind.value_or(ChallengeKind::other));
        if (envelope->email)
            title += QStringLiteral(" · ") + *envelope->email;
    }
    // The app name wins over the binding message, and both win over the payload's own body.
    const QString body = envelope->appName.value_or(envelope->bindingMessage.value_or(
        payloadText(payload, QStringLiteral("body")).value_or(QStringLiteral("Approve this sign-in?"))));

    toasts.show(notificationIdFor(envelope->flow, envelope->challengeId), title, body,
                QString::fromStdString(data.dump()));
}

std::optional<PushEnvelope> requestOfToast(const std::optional<QString> &payload)
{
    if (!payload)
        return std::nullopt;
    // With exceptions off, malformed text parses to a discarded value, which is no object and so
    // yields no request.
    return PushEnvelope::tryParse(Json::parse(payload->toStdString(), nullptr, false));
}

QCoro::Task<> cancelChallengeNotification(platform::ToastNotifications &toasts, QString challengeId, QString flow)
{
    toasts.cancel(notificationIdFor(flow, challengeId));
    co_return;
}

} // namespace quillmar
