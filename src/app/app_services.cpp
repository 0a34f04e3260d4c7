/*
 * Wires the module's services together and drives them through start, return to the foreground,
 * reset and shutdown. start() checks the store, loads the stored state and the accounts, sets the
 * check for pending requests and push going without waiting for them, and then opens deep links.
 * The object can be deleted or disposed while a coroutine waits, so the steps test a QPointer to
 * it, and often m_disposed, before they go on. dispose() sets that flag first, which stops work
 * still under way at its next test.
 */
#include "app/app_services.h"

#include "api/module_logging.h"
#include "api/api_failure.h"
#include "api/http_client.h"
#include "api/quillmar_api.h"
#include "push/build_constants.h"

#include <QDebug>
#include <QPointer>

#include <QCoroTimer>

#include <exception>

namespace quillmar {

namespace {

// The pointer must hold an exception; rethrowing it is how its message is reached.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. m_deviceKeys is
// dereferenced for m_registry, so it must be declared before it.
AppServices::AppServices(AppPlatform platform, QObject *parent)
    : QObject(parent),
      m_platform(platform),
      m_appLock(platform.storage, platform.clock),
      m_biometrics(platform.userVerification),
      m_deviceKeys(createPlatformDeviceKeys(platform.messenger, platform.helloKeys, platform.clock)),
      m_clock(platform.preferences, platform.clock),
      m_clientFactory(createPlatformHttpClient),
      // Every deployment's client gets an HTTP client of its own.
      m_registry([this](const QString &baseUrl,
                        ServerClock &clock) { return std::make_shared<QuillmarApi>(baseUrl, clock, m_clientFactory()); },
                 m_clock, *m_deviceKeys, platform.storage, platform.preferences),
      m_identity(platform.deviceInfo),
      m_enrollment(m_registry, m_identity),
      m_accounts(m_registry, m_enrollment, platform.storage),
      m_challenges(m_registry, m_enrollment),
      m_activity(m_enrollment, m_registry, platform.clock),
      m_push(m_registry, m_challenges,
             [this](QString deploymentId, qint64 orgId) { return m_accounts.handleSignedOut(deploymentId, orgId); },
             [this] { return m_appLock.approvalBiometric(); },
             PushPlatform{platform.messenger, platform.toasts, platform.cloudMessaging, platform.lifecycle,
                          platform.storage, platform.clock}),
      m_deepLinks(platform.deepLinks, platform.clock),
      m_orgSignIn(m_registry, m_enrollment, platform.storage, platform.clock)
{
    // Each callback reads the service it names when it is called.
    m_enrollment.setPushTokenProvider([this] { return m_push.currentToken(); });
    // m_accounts and m_push are built later than m_enrollment and depend on services built on it,
    // so the way back to them is a callback set once all of them exist.
    m_enrollment.setOwnerEmailProvider([this] { return m_accounts.ownerEmail(); });
    m_enrollment.setOnEnrolled([this](Deployment deployment) { return m_push.onEnrolled(std::move(deployment)); });
    m_challenges.setApprovalBiometricEnabled([this] { return m_appLock.approvalBiometric(); });
    m_challenges.setApprovalPrompt([this] { return m_biometrics.authenticate(QStringLiteral("Approve this sign-in")); });
}

AppServices::~AppServices() = default;

QCoro::Task<> AppServices::start()
{
    // Clears what an earlier attempt left, so that a repeated start reports only its own outcome.
    m_startFailure.reset();
    m_storeProblem.reset();
    // Before anything reads the store or writes to it: a store that cannot be read is not a
    // new installation, and nothing may be written over it.
    if (platform::StoreCheck found = m_platform.storage.check();
        found.condition == platform::StoreCondition::unreadable || found.condition == platform::StoreCondition::damaged) {
        // The start ends here without an exception and without setting m_started; the caller
        // learns the reason from m_storeProblem.
        m_storeProblem = std::move(found);
        co_return;
    }

    const QPointer<AppServices> self(this);
    std::exception_ptr failure;
    try {
        auto loading = loadStoredState();
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The text is kept for later reading, and the exception still reaches whoever awaits start().
    if (failure) {
        if (self)
            m_startFailure = failureText(failure);
        std::rethrow_exception(failure);
    }
    // The order of the test matters: m_disposed may be read only once self shows that the object
    // still exists.
    if (!self || m_disposed)
        co_return;

    // One deployment whose refresh fails (its key store, its server) must not keep the
    // program from checking the others, starting push and taking links.
    if (!co_await nextPass(self))
        co_return;
    try {
        // The argument is true when at least one deployment is known, so this has to follow
        // loadStoredState().
        auto loadingAccounts = m_accounts.load(!m_registry.all().isEmpty());
        co_await std::move(loadingAccounts);
    } catch (...) {
        qCWarning(lcModule, "loading the accounts at start failed");
    }
    if (!self || m_disposed)
        co_return;

    if (!co_await nextPass(self))
        co_return;
    // Not awaited: the QCoro task starts at once and runs on after its Task object is gone, so a
    // slow server does not hold up push and links. It handles its own exceptions, since nobody
    // here would receive them.
    checkPendingQuietly();
    if (!co_await nextPass(self))
        co_return;
    // Also left to run by itself, possibly while the check for pending requests is still waiting.
    startPush();
    if (!co_await nextPass(self))
        co_return;
    m_deepLinks.start();
    // Says that the steps were all set going, not that the check or push has finished.
    m_started = true;
}

QStringList AppServices::keepDamagedStoreAside()
{
    // Loads nothing by itself; m_storeProblem stays set until start() runs again.
    return m_platform.storage.keepAside();
}

// Returns to the event loop once, so that waiting events, a deletion included, are handled between
// two steps. The result is false when the object is gone or disposed, and the caller must then
// stop.
QCoro::Task<bool> AppServices::nextPass(QPointer<AppServices> self)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return self && !self->m_disposed;
}

QCoro::Task<> AppServices::loadStoredState()
{
    const QPointer<AppServices> self(this);
    auto loadingOffset = m_clock.load();
    co_await std::move(loadingOffset);
    if (!co_await nextPass(self))
        co_return;

    try {
        auto purging = m_registry.purgeIfReinstalled();
        co_await std::move(purging);
    } catch (...) {
        qCWarning(lcModule, "clearing keys of an earlier installation failed");
        // Keys an earlier installation left are only clutter.
    }
    if (!co_await nextPass(self))
        co_return;

    // Unlike the purge above, a failure here or in m_registry.load() is not caught; it reaches
    // start() and ends it.
    m_appLock.load();
    if (!co_await nextPass(self))
        co_return;
    auto loadingDeployments = m_registry.load();
    co_await std::move(loadingDeployments);
    if (!self || m_disposed)
        co_return;
    m_stateLoaded = true;
}

QCoro::Task<> AppServices::checkPendingQuietly()
{
    try {
        auto checking = checkPending();
        co_await std::move(checking);
    } catch (...) {
        qCWarning(lcModule, "the start-up check for pending requests failed");
        // Nobody waits for the start-up's check; the next return to the foreground tries again.
    }
}

QCoro::Task<> AppServices::startPush()
{
    const QPointer<AppServices> self(this);
    try {
        auto starting = m_push.start();
        co_await std::move(starting);
        if (!self || m_disposed)
            co_return;
        // Read only after m_push.start() has finished; without a token there is nothing to sync.
        if (const auto token = m_push.fcmToken()) {
            auto syncing = m_push.syncToken(*token);
            co_await std::move(syncing);
        }
    } catch (...) {
        qCWarning(lcModule).noquote() << QStringLiteral("push start failed: ") + failureText(std::current_exception());
    }
}

QCoro::Task<> AppServices::checkPending()
{
    // A second call during a running check returns at once and does not wait for the first, so its
    // end does not mean that the servers have answered.
    if (m_checkingPending)
        co_return;
    m_checkingPending = true;
    const QPointer<AppServices> self(this);
    std::exception_ptr failure;
    try {
        auto asking = askEveryServer();
        co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is held back until the flag is cleared; otherwise one failed check would block
    // every later one.
    if (self)
        m_checkingPending = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppServices::askEveryServer()
{
    const QPointer<AppServices> self(this);
    // A local copy, because the registry may change while the loop waits for a server.
    const QList<Deployment> deployments = m_registry.all();
    for (const Deployment &deployment : deployments) {
        if (deployment.status != DeploymentStatus::active || deployment.baseUrl == build::demoServerBaseUrl)
            continue;
        const QList<qint64> orgIds = deployment.orgIds;
        for (const qint64 orgId : orgIds) {
            // A catch block may not contain co_await, so the handler only notes the revocation and
            // the sign-out follows below it.
            bool revoked = false;
            try {
                // Organisations are asked one after another. An ApiFailure skips the rest of this
                // one only; an exception of another kind ends the whole round and goes to
                // checkPending().
                auto asking = m_enrollment.pendingChallenges(deployment, orgId);
                const QList<ActivityItem> items = co_await std::move(asking);
                for (const ActivityItem &item : items) {
                    if (!self || m_disposed)
                        co_return;
                    auto presenting = m_challenges.presentPending(deployment, orgId, item);
                    co_await std::move(presenting);
                }
            } catch (const DeviceRevokedFailure &) {
                revoked = true;
            } catch (const ApiFailure &) {
                // This organisation's requests still arrive by push or on the next check.
            }
            if (!self || m_disposed)
                co_return;
            if (revoked) {
                auto signingOut = m_accounts.handleSignedOut(deployment.id, orgId);
                co_await std::move(signingOut);
                if (!self || m_disposed)
                    co_return;
            }
        }
    }
}

QCoro::Task<> AppServices::onResume()
{
    const QPointer<AppServices> self(this);
    auto checking = checkPendingQuietly();
    co_await std::move(checking);
    if (!self || m_disposed)
        co_return;
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would vanish with the temporary lambda at the first wait. onResume()
    // does not wait for this task.
    [](QPointer<AppServices> services) -> QCoro::Task<> {
        try {
            auto resyncing = services->m_push.resyncIfNeeded();
            co_await std::move(resyncing);
        } catch (...) {
            qCWarning(lcModule, "sending the push channel again failed");
            // The next return to the foreground sends it again.
        }
    }(self);
}

QCoro::Task<> AppServices::resetPhone()
{
    const QPointer<AppServices> self(this);
    // Copied, since deployments are removed from the registry while the loop runs.
    const QList<Deployment> deployments = m_registry.all();
    for (const Deployment &deployment : deployments) {
        m_accounts.forgetDeployment(deployment.id);
        bool unenrolled = false;
        try {
            auto unenrolling = m_enrollment.unenroll(deployment);
            co_await std::move(unenrolling);
            unenrolled = true;
        } catch (...) {
            qCWarning(lcModule, "telling the server of a removed deployment failed");
            // Its server cannot be told; this computer lets the deployment go all the same.
        }
        if (!self)
            co_return;
        // Removes the deployment locally when unenroll() threw, so an unreachable server cannot
        // keep it here.
        if (!unenrolled) {
            auto removing = m_registry.remove(deployment.id);
            co_await std::move(removing);
            if (!self)
                co_return;
        }
    }
    // Comes after the loop, so an exception from m_registry.remove() leaves the lock as it was.
    m_appLock.reset();
}

QCoro::Task<> AppServices::dispose()
{
    // Set before the wait below, so that coroutines resumed in the meantime see it and stop. The
    // object must stay alive until this task ends, because its members are used after the wait.
    m_disposed = true;
    m_deepLinks.dispose();
    // The lock holds no running work; it is released with this object.
    auto disposingPush = m_push.dispose();
    co_await std::move(disposingPush);
    m_challenges.dispose();
    m_activity.dispose();
    m_accounts.dispose();
    // Last, so that the calls it ends find every service disposed.
    m_registry.abortCalls();
}

} // namespace quillmar
