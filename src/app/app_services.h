#pragma once

#include "api/clock.h"
#include "api/server_clock.h"
#include "crypto/device_keys.h"
#include "enrollment/deep_link_service.h"
#include "enrollment/device_identity.h"
#include "enrollment/enrollment_service.h"
#include "enrollment/org_sign_in.h"
#include "models/accounts_model.h"
#include "models/activity_model.h"
#include "models/challenge_model.h"
#include "push/push_service.h"
#include "security/app_lock.h"
#include "security/biometrics.h"
#include "state/deployment_registry.h"

#include "platform/protected_storage.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar::engine {
class BinaryMessenger;
}
namespace quillmar::platform {
class CloudMessaging;
class DeepLinks;
class DeviceInfo;
class HelloSigningKeys;
class Preferences;
class ToastNotifications;
class UserVerification;
class AppLifecycle;
}

namespace quillmar {

// The platform services the module works through. Each must outlive the services built on it.
struct AppPlatform {
    engine::BinaryMessenger &messenger;
    platform::ProtectedStorage &storage;
    platform::Preferences &preferences;
    platform::UserVerification &userVerification;
    platform::HelloSigningKeys &helloKeys;
    platform::DeviceInfo &deviceInfo;
    platform::DeepLinks &deepLinks;
    platform::ToastNotifications &toasts;
    platform::CloudMessaging *cloudMessaging;   // nullptr when there is no client
    platform::AppLifecycle &lifecycle;
    const Clock &clock;
};

// The composition root: builds every service and model in dependency order, links the later
// ones by callbacks, starts them, checks the servers' pending requests, signs the computer
// out of everything on request and disposes the services at the end.
class AppServices : public QObject {
    Q_OBJECT

public:
    using ClientFactory = std::function<std::shared_ptr<QNetworkAccessManager>()>;

    explicit AppServices(AppPlatform platform, QObject *parent = nullptr);
    ~AppServices() override;
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // Loads the stored state, then starts the pending check, push and the deep links without
    // waiting for them. Throws when the lock or the deployments cannot be loaded. When the
    // store as a whole cannot be read it stops before reading or writing anything, with
    // `storeProblem` set; a later call starts again from the beginning.
    QCoro::Task<> start();
    // Asks every active deployment's servers for pending requests; a call while one runs does
    // nothing. Failures other than the servers' end the check and reach the caller.
    QCoro::Task<> checkPending();
    QCoro::Task<> onResume();
    // Signs the computer out of every deployment, removing them here when a server cannot be
    // told, then resets the lock.
    QCoro::Task<> resetPhone();
    QCoro::Task<> dispose();

    AppLock &appLock() { return m_appLock; }
    Biometrics &biometrics() { return m_biometrics; }
    DeviceKeys &deviceKeys() { return *m_deviceKeys; }
    ServerClock &clock() { return m_clock; }
    const Clock &deviceClock() const { return m_platform.clock; }
    platform::AppLifecycle &lifecycle() const { return m_platform.lifecycle; }
    const ClientFactory &clientFactory() const { return m_clientFactory; }
    DeploymentRegistry &registry() { return m_registry; }
    EnrollmentService &enrollment() { return m_enrollment; }
    AccountsModel &accounts() { return m_accounts; }
    ChallengeModel &challenges() { return m_challenges; }
    ActivityModel &activity() { return m_activity; }
    PushService &push() { return m_push; }
    DeepLinkService &deepLinks() { return m_deepLinks; }
    OrgSignIn &orgSignIn() { return m_orgSignIn; }

    bool started() const { return m_started; }
    // Whether the stored lock and deployments are loaded: what the first screen is chosen by.
    bool stateLoaded() const { return m_stateLoaded; }
    // Why the start failed before the stored state was loaded; nothing when it did not.
    const std::optional<QString> &startFailure() const { return m_startFailure; }
    // The store found unreadable or damaged by the last start; nothing when it could be read or
    // when there was none.
    const std::optional<platform::StoreCheck> &storeProblem() const { return m_storeProblem; }
    // Keeps the files of a damaged store aside, so that the next start begins a new one; answers
    // the names they are kept under. Throws platform::PlatformError when they cannot be moved.
    QStringList keepDamagedStoreAside();
    bool checkingPending() const { return m_checkingPending; }

private:
    // The start goes on in steps, each on a pass of the event loop of its own: no step keeps a
    // frame waiting for the ones after it. False when the services were disposed or freed
    // meanwhile; static, since they may be gone already when it is called after another await.
    static QCoro::Task<bool> nextPass(QPointer<AppServices> self);
    QCoro::Task<> loadStoredState();
    QCoro::Task<> askEveryServer();
    QCoro::Task<> checkPendingQuietly();
    QCoro::Task<> startPush();

    AppPlatform m_platform;
    // Built in this order; each takes only what is built before it.
    AppLock m_appLock;
    Biometrics m_biometrics;
    std::unique_ptr<DeviceKeys> m_deviceKeys;
    ServerClock m_clock;
    ClientFactory m_clientFactory;
    DeploymentRegistry m_registry;
    DeviceIdentity m_identity;
    EnrollmentService m_enrollment;
    AccountsModel m_accounts;
    ChallengeModel m_challenges;
    ActivityModel m_activity;
    PushService m_push;
    DeepLinkService m_deepLinks;
    OrgSignIn m_orgSignIn;

    bool m_stateLoaded = false;
    std::optional<QString> m_startFailure;
    std::optional<platform::StoreCheck> m_storeProblem;
    bool m_started = false;
    bool m_checkingPending = false;
    bool m_disposed = false;
};

} // namespace quillmar
