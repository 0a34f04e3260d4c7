/*
 * Receives pushes and toast activations and steers them to the sheet, a quick answer, a sign-out
 * or a local alert. start() sets up toasts and then the Windows channel, whose payloads run
 * through onWnsPayload into handleData; activations run through answerToast. Where no WnsPush
 * exists, a cloud-messaging token is sent to the servers instead. The coroutines can outlive the
 * service, so code that goes on after a wait tests a QPointer before it touches a member.
 */
#include "push/push_service.h"

#include "api/module_logging.h"
#include "api/api_failure.h"
#include "models/challenge_model.h"
#include "models/push_envelope.h"
#include "push/build_constants.h"
#include "push/challenge_notifications.h"
#include "push/notification_actions.h"
#include "push/quick_responder.h"
#include "state/deployment_registry.h"

#include <QPointer>

namespace quillmar {

namespace {

const QString numberActionPrefix = QStringLiteral("n:");

// Only the prefix is checked here, so "n:x" passes too; handleNotificationAction parses the number
// and gives no outcome for that one.
bool isQuickAction(const QString &actionId)
{
    return actionId == QLatin1String("approve") || actionId == QLatin1String("deny")
        || actionId.startsWith(numberActionPrefix);
}

// The shared pointer is taken by value so that the client stays alive in the coroutine's frame
// until initialize() ends. Exceptions stop here because the background handler drops the task and
// would not see them.
QCoro::Task<> initializeQuietly(std::shared_ptr<platform::CloudMessaging> messaging)
{
    try {
        auto initializing = messaging->initialize();
        co_await std::move(initializing);
    } catch (...) {
        qCWarning(lcModule, "setting up cloud messaging failed");
        // Nothing runs on such a message but the client's own set-up.
    }
}

} // namespace

PushService::PushService(DeploymentRegistry &registry, ChallengeModel &challenges, SignedOutHandler onSignedOut,
                         ApprovalBiometricEnabled approvalBiometricEnabled, PushPlatform platform, QObject *parent)
    : QObject(parent),
      m_registry(registry),
      m_challenges(challenges),
      m_onSignedOut(std::move(onSignedOut)),
      m_approvalBiometricEnabled(std::move(approvalBiometricEnabled)),
      m_platform(platform)
{
}

PushService::~PushService() = default;

// A repeated call keeps the existing WnsPush and starts it again. A failure to start the channel
// is recorded and passed on to the caller, whereas trouble with toasts is swallowed in
// startToasts.
QCoro::Task<> PushService::start()
{
    const QPointer<PushService> self(this);
    // Toasts come first, so an activation that launched the program is picked up before the wait
    // for the channel.
    startToasts();
    if (!m_wnsPush) {
        m_wnsPush = std::make_unique<WnsPush>(
            m_platform.messenger, m_registry, m_platform.storage, m_platform.clock,
            [self](PushPayload payload) -> QCoro::Task<> {
                // The captured pointer belongs to the closure, not to the coroutine's frame, so it
                // is read only before the wait.
                if (!self)
                    co_return;
                auto handling = self->onWnsPayload(std::move(payload));
                co_await std::move(handling);
            },
            m_onSignedOut);
    }
    try {
        auto starting = m_wnsPush->start();
        co_await std::move(starting);
    } catch (...) {
        // The service may be gone by now, so the state is set only if it still exists; the
        // exception goes on either way.
        if (self)
            m_channelState = PushChannelState::failed;
        throw;
    }
    if (!self || !m_wnsPush)
        co_return;
    // Without a channel address the reason decides the state: "not_supported" means unavailable,
    // anything else failed.
    m_wnsReady = m_wnsPush->channelUri().has_value();
    if (m_wnsReady)
        m_channelState = PushChannelState::ready;
    else if (m_wnsPush->unavailableReason() == QLatin1String("not_supported"))
        m_channelState = PushChannelState::unavailable;
    else
        m_channelState = PushChannelState::failed;
}

void PushService::startToasts()
{
    try {
        const QPointer<PushService> self(this);
        m_platform.toasts.initialize({build::toastDisplayName, build::appUserModelId, build::toastActivatorId},
                                     [self](const platform::NotificationResponse &response) {
                                         if (self)
                                             self->onNotificationResponse(response);
                                     });
        // The activation that started the program comes from the launch details and then takes the
        // same path as one that arrives later through the handler.
        const platform::ToastLaunchDetails launch = m_platform.toasts.launchDetails();
        if (launch.launchedByToast && launch.response)
            onNotificationResponse(*launch.response);
    } catch (...) {
        qCWarning(lcModule, "setting up notifications failed");
        // Without toasts requests still reach the sheet.
    }
}

QCoro::Task<> PushService::onWnsPayload(PushPayload payload)
{
    if (m_disposed)
        co_return;
    const QPointer<PushService> self(this);
    // While the program is resumed, the sheet alone shows the request. Otherwise a toast is shown
    // as well, and the payload still goes on to handleData.
    if (m_platform.lifecycle.state() != platform::AppLifecycleState::resumed
        && PushEnvelope::tryParse(payloadToJson(payload))) {
        try {
            auto showing = showChallengeNotification(m_platform.toasts, payload);
            co_await std::move(showing);
        } catch (...) {
            qCWarning(lcModule, "showing the notification of a request failed");
            // The request still reaches the sheet.
        }
        if (!self || m_disposed)
            co_return;
    }
    auto handling = handleData(payload, payloadText(payload, QStringLiteral("title")),
                               payloadText(payload, QStringLiteral("body")));
    co_await std::move(handling);
}

// Sorts a message by its type, then by its kind, before trying it as a request. An absent type
// matches none of the texts and falls through, so an ordinary request needs no type.
QCoro::Task<> PushService::handleData(PushPayload payload, std::optional<QString> title, std::optional<QString> body)
{
    if (m_disposed)
        co_return;
    const QPointer<PushService> self(this);
    const auto text = [&payload](const char *key) { return payloadText(payload, QString::fromLatin1(key)); };
    const auto type = text("type");

    if (type == QLatin1String("challenge_resolved")) {
        const auto challengeId = text("challenge_id");
        const auto orgId = wholeNumber(text("org_id"));
        if (!challengeId || !orgId)
            co_return;
        // The same default as in PushEnvelope::tryParse, because the flow is part of the toast id:
        // with another default, the toast of a request that named no flow would stay on screen.
        const QString flow = text("flow").value_or(QStringLiteral("ad"));
        try {
            auto cancelling = cancelChallengeNotification(m_platform.toasts, *challengeId, flow);
            co_await std::move(cancelling);
        } catch (...) {
            qCWarning(lcModule, "withdrawing the notification of a request failed");
            // A toast left on screen only tells of a request that is gone.
        }
        if (!self || m_disposed)
            co_return;
        m_challenges.dismissResolved(*challengeId, flow, *orgId, text("status"));
        co_return;
    }

    if (type == QLatin1String("device_revoked")) {
        const auto keyId = text("key_id");
        const auto orgId = wholeNumber(text("org_id"));
        if (!keyId || !orgId)
            co_return;
        const auto deployment = m_registry.findByKeyId(*keyId);
        // The key must be known and its deployment must serve the named organisation; otherwise
        // nothing is signed out.
        if (!deployment || !deployment->servesOrg(*orgId))
            co_return;
        // A copy in this coroutine's frame keeps the handler and its captures alive while its task
        // runs, even if the service is destroyed meanwhile.
        const SignedOutHandler onSignedOut = m_onSignedOut;
        auto signingOut = onSignedOut(deployment->id, *orgId);
        co_await std::move(signingOut);
        co_return;
    }

    if (type == QLatin1String("new_device")) {
        const QString deviceName = text("device_name").value_or(QStringLiteral("A new device"));
        // Stored before the signal, so that a listener reads the new value. It stays until
        // clearNewDeviceAlert() or until the next new_device message replaces it.
        m_newDeviceAlert = NewDeviceAlert{deviceName, wholeNumber(text("org_id"))};
        emit newDeviceAlertChanged();
        showLocal(title.value_or(QStringLiteral("New device added")),
                  body.value_or(deviceName + QStringLiteral(" was added to your account. Not you? Remove it.")));
        co_return;
    }

    // Tested ahead of the request parsing, so a test message that also carries the members of a
    // request is not presented as one.
    if (text("kind") == QLatin1String("test")) {
        showLocal(title.value_or(QStringLiteral("Quillmar")),
                  body.value_or(QStringLiteral("You're set up. Notifications work.")));
        co_return;
    }

    if (const auto envelope = PushEnvelope::tryParse(payloadToJson(payload))) {
        auto presenting = m_challenges.present(*envelope);
        co_await std::move(presenting);
    }
}

void PushService::showLocal(const QString &title, const QString &body)
{
    // A new id for each alert keeps it from replacing the one before.
    ++m_notificationCounter;
    try {
        m_platform.toasts.show(m_notificationCounter, title, body, std::nullopt);
    } catch (...) {
        qCWarning(lcModule, "showing an alert notification failed");
        // The alert itself stays for the home screen.
    }
}

void PushService::clearNewDeviceAlert()
{
    // Clearing twice emits the signal once.
    if (!m_newDeviceAlert)
        return;
    m_newDeviceAlert.reset();
    emit newDeviceAlertChanged();
}

void PushService::onNotificationResponse(const platform::NotificationResponse &response)
{
    // The task is dropped and runs on by itself, which is why answerToast takes its own copy of
    // the response and catches its exceptions.
    if (!m_disposed)
        answerToast(response);
}

QCoro::Task<> PushService::answerToast(platform::NotificationResponse response)
{
    const QPointer<PushService> self(this);
    try {
        // Still empty when a toast launched the program, since start() handles that activation
        // before it creates the channel.
        if (m_wnsPush)
            m_wnsPush->bringToFront();
        const auto envelope = requestOfToast(response.payload);
        if (!envelope)
            co_return;
        if (isQuickAction(response.actionId)) {
            QuickResponder responder(m_registry);
            // Without a handler to ask, the approval counts as needing no verification.
            const bool approvalBiometric = m_approvalBiometricEnabled && m_approvalBiometricEnabled();
            // The responder lives in this frame, so the reference to it holds through the wait.
            // The final true says that the sheet can open here: an approval that needs Windows
            // Hello then returns needsApp and leaves no toast.
            auto handling = handleNotificationAction(response, m_platform.toasts, responder, approvalBiometric, true);
            const auto outcome = co_await std::move(handling);
            // Only needsApp and failed go on to the sheet. Other outcomes end here, as does an
            // empty one, which an action such as "n:x" gives.
            if (!self || m_disposed || (outcome != QuickOutcome::needsApp && outcome != QuickOutcome::failed))
                co_return;
        }
        auto presenting = m_challenges.present(*envelope);
        co_await std::move(presenting);
    } catch (...) {
        qCWarning(lcModule, "answering from a notification failed");
        // A toast that cannot be answered leaves the request to the pending check.
    }
}

QCoro::Task<std::optional<QString>> PushService::currentToken()
{
    // Only a token that was obtained is remembered; after an empty answer or a failure the next
    // call asks again.
    if (m_fcmToken)
        co_return std::optional<QString>(m_fcmToken);   // a copy: QCoro moves from an lvalue it is given
    if (!m_platform.messaging)
        co_return std::nullopt;
    const QPointer<PushService> self(this);
    try {
        auto asking = m_platform.messaging->token();
        const std::optional<QString> token = co_await std::move(asking);
        if (self)
            m_fcmToken = token;
        co_return token;
    } catch (...) {
        qCWarning(lcModule, "reading the messaging token failed");
        co_return std::nullopt;
    }
}

QCoro::Task<bool> PushService::syncToken(QString token)
{
    const QPointer<PushService> self(this);
    // Stays true when no active deployment has a key id, so nothing to send counts as synced. One
    // failed send turns the result false but does not stop the loop: with two organisations and a
    // failure on the first, the second is still sent.
    bool ok = true;
    const nlohmann::ordered_json body = {{"pushTransport", "fcm"}, {"pushToken", json::toStd(token)}};
    // The loop works on copies, because the registry can change during the waits below.
    const QList<Deployment> deployments = m_registry.all();
    for (const Deployment &deployment : deployments) {
        if (deployment.status != DeploymentStatus::active || !deployment.apiKeyId)
            continue;
        const QList<qint64> orgIds = deployment.orgIds;
        for (const qint64 orgId : orgIds) {
            // A catch block cannot contain co_await, so the handlers only set flags and the
            // follow-up runs after the try.
            bool signedOut = false;
            bool conflict = false;
            try {
                const auto api = m_registry.apiFor(deployment);
                auto sending = api->signedPost(pushTokenPath, deployment.id, *deployment.apiKeyId,
                                               m_registry.deviceKeys(), orgId, body);
                co_await std::move(sending);
            } catch (const DeviceRevokedFailure &) {
                signedOut = true;
            } catch (const ConflictFailure &) {
                conflict = true;
            } catch (const ApiFailure &) {
                ok = false;
            }
            // Stopping here leaves m_tokenSynced as it was and returns the result so far.
            if (!self || m_disposed)
                co_return ok;
            if (signedOut) {
                const SignedOutHandler onSignedOut = m_onSignedOut;
                auto signingOut = onSignedOut(deployment.id, orgId);
                co_await std::move(signingOut);
            } else if (conflict) {
                // A conflict marks the whole deployment revoked. Like a sign-out, it does not
                // count as a failed send, so ok stays true.
                auto marking = m_registry.update(deployment.id, [](const Deployment &current) {
                    return current.copyWith({.status = DeploymentStatus::revoked});
                });
                co_await std::move(marking);
            }
            if (!self || m_disposed)
                co_return ok;
        }
    }
    // After a failure this is false, so the next resyncIfNeeded() sends the token to all active
    // deployments again.
    m_tokenSynced = ok;
    co_return ok;
}

QCoro::Task<> PushService::resyncIfNeeded()
{
    if (m_disposed)
        co_return;
    // With a Windows channel, syncAll() is called each time; m_tokenSynced matters only for the
    // cloud-messaging token.
    if (m_wnsPush) {
        auto syncing = m_wnsPush->syncAll();
        co_await std::move(syncing);
        co_return;
    }
    if (m_tokenSynced)
        co_return;
    const QPointer<PushService> self(this);
    auto asking = currentToken();
    const auto token = co_await std::move(asking);
    if (!self || m_disposed || !token)
        co_return;
    auto syncing = syncToken(*token);
    co_await std::move(syncing);
}

QCoro::Task<> PushService::onEnrolled(Deployment deployment)
{
    if (!m_wnsPush || m_disposed)
        co_return;
    // The guard watches the WnsPush itself, so the code after the wait needs nothing from the
    // service, which may be gone by then.
    const QPointer<WnsPush> wnsPush(m_wnsPush.get());
    auto forgetting = wnsPush->forget(deployment.id);
    co_await std::move(forgetting);
    if (!wnsPush)
        co_return;
    auto syncing = wnsPush->syncAll();
    co_await std::move(syncing);
}

QCoro::Task<bool> PushService::registerAgain(Deployment deployment)
{
    if (m_disposed)
        co_return false;
    const QPointer<PushService> self(this);
    if (m_wnsPush) {
        const QPointer<WnsPush> wnsPush(m_wnsPush.get());
        auto registering = onEnrolled(deployment);
        co_await std::move(registering);
        // onEnrolled returns no result, so success is read from the channel's record for this
        // deployment.
        co_return self && wnsPush && wnsPush->accepted(deployment);
    }
    // Without the Windows channel, the cloud-messaging token is this computer's address.
    auto asking = currentToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (!self || m_disposed || !token)
        co_return false;
    auto syncing = syncToken(*token);
    co_return co_await std::move(syncing);
}

// Sets the flag and returns without waiting for running work; coroutines that check it stop after
// their current wait.
QCoro::Task<> PushService::dispose()
{
    m_disposed = true;
    if (m_wnsPush)
        m_wnsPush->dispose();
    co_return;
}

// The handler holds the client weakly and so does not prolong its life; once the client is gone, a
// message does nothing. The message's content is not read.
platform::BackgroundMessageHandler quillmarBackgroundHandler(std::weak_ptr<platform::CloudMessaging> messaging)
{
    return [messaging = std::move(messaging)](const QMap<QString, QString> &) {
        if (auto client = messaging.lock())
            initializeQuietly(std::move(client));
    };
}

} // namespace quillmar
