#pragma once

#include "api/clock.h"
#include "platform/app_lifecycle.h"
#include "platform/cloud_messaging.h"
#include "platform/protected_storage.h"
#include "platform/toast_notifications.h"
#include "push/push_payload.h"
#include "push/wns_push.h"
#include "state/deployment.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar::engine {
class BinaryMessenger;
}

namespace quillmar {

class ChallengeModel;
class DeploymentRegistry;

// A new device on the person's account, for the home screen's banner.
struct NewDeviceAlert {
    QString deviceName;
    std::optional<qint64> orgId;

    friend bool operator==(const NewDeviceAlert &, const NewDeviceAlert &) = default;
};

// Whether sign-in requests can arrive by push, as the service's start left it.
enum class PushChannelState {
    starting,
    ready,         // the Windows push channel exists
    unavailable,   // this computer has no push
    failed,        // push exists here, but its start or its channel failed
};

// The platform services the push service works through. Each must outlive it.
struct PushPlatform {
    engine::BinaryMessenger &messenger;
    platform::ToastNotifications &toasts;
    platform::CloudMessaging *messaging;   // nullptr when there is no client
    platform::AppLifecycle &lifecycle;
    platform::ProtectedStorage &storage;
    const Clock &clock;
};

// The road from a push notification to the approval sheet: starts the toasts and the
// Windows push channel, shows a request's toast while the program is in the background,
// dispatches every payload by its type and handles the activation of its toasts.
// The registry and the challenge model must outlive it and every task it hands out.
class PushService : public QObject {
    Q_OBJECT

public:
    using SignedOutHandler = WnsPush::SignedOutHandler;
    using ApprovalBiometricEnabled = std::function<bool()>;

    static inline const QString pushTokenPath = QStringLiteral("/api/v1/device/pushToken/refresh");

    PushService(DeploymentRegistry &registry, ChallengeModel &challenges, SignedOutHandler onSignedOut,
                ApprovalBiometricEnabled approvalBiometricEnabled, PushPlatform platform, QObject *parent = nullptr);
    ~PushService() override;

    // Toasts first, then the push channel, whose failures reach the caller.
    QCoro::Task<> start();
    QCoro::Task<> handleData(PushPayload payload, std::optional<QString> title = std::nullopt,
                             std::optional<QString> body = std::nullopt);
    QCoro::Task<std::optional<QString>> currentToken();
    // Sends the cloud-messaging token to every organisation; false when any server refused it.
    QCoro::Task<bool> syncToken(QString token);
    QCoro::Task<> resyncIfNeeded();
    QCoro::Task<> onEnrolled(Deployment deployment);
    // Sends this computer's push channel to the deployment's servers again, as after an
    // enrollment; true only when every organisation of it took the channel.
    QCoro::Task<bool> registerAgain(Deployment deployment);
    QCoro::Task<> dispose();

    // The Windows push channel existed when the service started.
    bool wnsReady() const { return m_wnsReady; }
    PushChannelState channelState() const { return m_channelState; }
    const std::optional<QString> &fcmToken() const { return m_fcmToken; }
    bool tokenSynced() const { return m_tokenSynced; }
    WnsPush *wnsPush() const { return m_wnsPush.get(); }

    const std::optional<NewDeviceAlert> &newDeviceAlert() const { return m_newDeviceAlert; }
    void clearNewDeviceAlert();

signals:
    void newDeviceAlertChanged();

private:
    QCoro::Task<> onWnsPayload(PushPayload payload);
    void onNotificationResponse(const platform::NotificationResponse &response);
    QCoro::Task<> answerToast(platform::NotificationResponse response);
    void startToasts();
    void showLocal(const QString &title, const QString &body);

    DeploymentRegistry &m_registry;
    ChallengeModel &m_challenges;
    SignedOutHandler m_onSignedOut;
    ApprovalBiometricEnabled m_approvalBiometricEnabled;
    PushPlatform m_platform;

    std::unique_ptr<WnsPush> m_wnsPush;
    std::optional<NewDeviceAlert> m_newDeviceAlert;
    std::optional<QString> m_fcmToken;
    bool m_wnsReady = false;
    PushChannelState m_channelState = PushChannelState::starting;
    bool m_tokenSynced = false;
    bool m_disposed = false;
    int m_notificationCounter = 0;
};

// The handler the entry routine registers for messages that arrive while no program runs:
// it initialises the messaging client and does nothing else.
platform::BackgroundMessageHandler quillmarBackgroundHandler(std::weak_ptr<platform::CloudMessaging> messaging);

} // namespace quillmar
