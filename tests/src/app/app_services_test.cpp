/*
 * Runs the assembled application services against fake platform parts and a fake organisation
 * server, from start to disposal. start() loads the stored state and refreshes the accounts, then
 * leaves the pending-request check and the push channel running in the background, so tests wait
 * with settle() or waitUntil before judging them. Tests put deployments, keys and settings into
 * the shared fakes before start() reads them, then judge the outcome by the requests the server
 * received, the calls the push host recorded and the values left in storage.
 */
#include "app/app_services.h"

#include "api/api_failure.h"
#include "crypto/signing_texts.h"
#include "push/build_constants.h"

#include "support/fake_app_platform.h"
#include "support/fake_device_endpoints.h"
#include "support/fake_org_server.h"
#include "support/fake_protected_storage.h"
#include "support/fake_push_challenges.h"
#include "support/run_task.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmar {
namespace {

using test::runTask;
using test::ServerAnswer;
using test::waitUntil;

const QString listPath = QStringLiteral("/api/v1/device/accounts/list");
const QString pendingPath = QStringLiteral("/api/v1/device/challenges/pending");
const QString refreshPath = QStringLiteral("/api/v1/device/pushToken/refresh");

// The module's diagnostic lines while a test runs; Qt's own messages are left out.
QStringList debugLines;

// qInstallMessageHandler takes a plain function pointer, so the handler cannot capture a fixture
// and collects into the namespace-level list instead.
void keepDebugLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("push start failed: "))
        || message.startsWith(QLatin1String("Firebase init failed: ")))
        debugLines.append(message);
}

// The platform fakes are a base class, so they exist before the members below: server is built
// from the base's clock, and storage is handed to appPlatform() later.
class AppServicesTest : public ::testing::Test, protected test::FakeAppPlatform {
protected:
    enum class KeyHeldBy { host, windowsHello };

    AppServicesTest()
    {
        debugLines.clear();
        m_previousHandler = qInstallMessageHandler(keepDebugLine);
    }

    // The handler is process-wide; putting the earlier one back keeps this filter from swallowing
    // the messages of later tests.
    ~AppServicesTest() override { qInstallMessageHandler(m_previousHandler); }

    std::unique_ptr<AppServices> makeServices()
    {
        return std::make_unique<AppServices>(appPlatform(storage));
    }

    // A stored deployment whose api key the server trusts, as an earlier run left it.
    Deployment store(const QString &id, QList<qint64> orgIds, DeploymentStatus status = DeploymentStatus::active,
                     std::optional<QString> baseUrl = std::nullopt, KeyHeldBy keyHolder = KeyHeldBy::host)
    {
        // The key has to sit under the alias the services derive from the deployment id, or they
        // would find the deployment without its key.
        const QString alias = deviceKeyAlias(id, DeviceKeyKind::api);
        QString spki;
        if (keyHolder == KeyHeldBy::host) {
            keyHost.addKey(alias);
            spki = keyHost.spkiBase64(alias);
        } else {
            hello.addKey(alias);
            spki = hello.spkiBase64(alias);
        }
        server.trustDeviceKey(spki);
        Deployment deployment;
        deployment.id = id;
        deployment.baseUrl = baseUrl.value_or(server.baseUrl());
        deployment.orgIds = std::move(orgIds);
        deployment.kind = EnrollmentKind::platform;
        deployment.orgName = QStringLiteral("Org ") + id;
        // The id is derived from the public key, which is how a key replaced later under the same
        // alias is noticed.
        deployment.apiKeyId = Signing::keyIdFromSpkiBase64(spki);
        deployment.apiPublicKey = spki;
        deployment.status = status;

        // Reads the stored list, appends to it and writes it back, so several calls in one test
        // add up in call order.
        const QString text = storage.values.value(QStringLiteral("deployments_v1"));
        Json list = text.isEmpty() ? Json::array() : Json::parse(text.toStdString());
        list.push_back(deployment.toJson());
        storage.values.insert(QStringLiteral("deployments_v1"), QString::fromStdString(list.dump()));
        return deployment;
    }

    // The same server under another name, so that it counts as a server of its own.
    QString otherNameOfServer() const
    {
        return QString(server.baseUrl()).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    }

    // Lets the background steps of the start finish.
    void settle(AppServices &services)
    {
        // Both background tasks must be over. A test whose push channel does not become ready has
        // to wait for checkingPending() alone. The ASSERT ends only this helper, so the calling
        // test goes on after a timeout.
        ASSERT_TRUE(waitUntil([&] { return !services.checkingPending() && services.push().wnsReady(); }));
    }

    // The organisations asked for pending requests, in order.
    QStringList pendingAskedFor() const
    {
        QStringList orgs;
        for (const auto &request : server.received()) {
            if (request.path == pendingPath)
                orgs.append(QString::fromLatin1(request.header("X-Quillmar-Device-Org").value_or("?")));
        }
        return orgs;
    }

    qsizetype firstIndexOf(const QString &path) const
    {
        const auto &received = server.received();
        const auto found = std::find_if(received.begin(), received.end(),
                                        [&](const test::ReceivedRequest &request) { return request.path == path; });
        // A path that was never requested gives -1, which compares as earlier than a real request,
        // so an order check also needs proof that the request was made.
        return found == received.end() ? -1 : found - received.begin();
    }

    test::FakeProtectedStorage storage;
    test::FakeOrgServer server{clock};

private:
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(AppServicesTest, StartLoadsTheStoredStateInOrderThenLaunchesTheRestWithoutWaiting)
{
    prefs.setInt(QStringLiteral("server_clock_offset_ms_v1"), 5000);
    server.sendDate = false;   // its Date header would set the offset anew
    {
        // An earlier lock saves the biometric setting to the same storage, so the services can
        // only learn of it by loading.
        AppLock earlier(storage, clock);
        earlier.load();
        earlier.setApprovalBiometric(true);
    }
    store(QStringLiteral("d1"), {5});
    server.answer(listPath, ServerAnswer::json(200, {{"accounts", {{{"id", 1}, {"orgId", 5}, {"email", "ann@corp"}}}}}));
    auto services = makeServices();

    runTask(services->start());

    EXPECT_TRUE(services->started());
    EXPECT_EQ(services->clock().offset(), std::chrono::milliseconds(5000));
    EXPECT_TRUE(services->appLock().approvalBiometric());
    ASSERT_EQ(services->registry().all().size(), 1);
    EXPECT_EQ(services->accounts().ownerEmail(), QStringLiteral("ann@corp"));
    EXPECT_EQ(firstIndexOf(listPath), 0);   // the accounts were refreshed before start ended
    EXPECT_TRUE(services->checkingPending());   // still running: the start did not wait for it
    EXPECT_EQ(links.initialLinkRequests, 1);

    settle(*services);
    EXPECT_EQ(pendingAskedFor(), QStringList({"5"}));
    EXPECT_EQ(wnsHost.calls.mid(0, 3), QStringList({"ready", "status", "createChannel"}));
    EXPECT_LT(firstIndexOf(pendingPath), firstIndexOf(refreshPath));
    EXPECT_TRUE(debugLines.isEmpty());
}

// Once the whole start ran at once whenever its steps could end at once, and every frame waited.
TEST_F(AppServicesTest, TheStartGoesOnInStepsThatEachReturnToTheEventLoop)
{
    auto services = makeServices();   // nothing stored: each step ends at once
    // The task begins running when called and comes back at its first suspension, so the checks
    // below see a start under way.
    QCoro::Task<> starting = services->start();
    EXPECT_FALSE(services->stateLoaded());
    QCoreApplication::processEvents();
    // One pass of the event loop may run only part of the start; were the steps chained without
    // yielding, started() would already be true.
    EXPECT_FALSE(services->started());

    runTask(std::move(starting));
    EXPECT_TRUE(services->started());
    EXPECT_TRUE(services->stateLoaded());
}

TEST_F(AppServicesTest, WithoutDeploymentsTheCachedAccountsLoadWithoutAskingAnyServer)
{
    auto services = makeServices();

    runTask(services->start());
    settle(*services);

    EXPECT_TRUE(services->started());
    EXPECT_TRUE(services->accounts().loaded());
    // With no deployment there is no server to ask, so neither the account refresh nor the pending
    // check may send a request.
    EXPECT_TRUE(server.received().empty());
}

TEST_F(AppServicesTest, TheServicesAreLinkedToEachOther)
{
    auto services = makeServices();
    // Stored after the services are built, yet still found: the state is read in start(), not in
    // the constructor.
    const Deployment d1 = store(QStringLiteral("d1"), {5, 6});
    server.answer(listPath, ServerAnswer::json(200, {{"accounts", {{{"id", 1}, {"orgId", 5}, {"email", "ann@corp"}}}}}));
    runTask(services->start());
    settle(*services);

    // The enrollment service asks the accounts for the owner.
    EXPECT_THROW(services->enrollment().checkSamePerson(QStringLiteral("bob@corp")), DifferentPersonFailure);

    // A sign-out the push service learns of goes to the accounts model.
    runTask(services->push().handleData(
        {{"type", "device_revoked"}, {"key_id", *d1.apiKeyId}, {"org_id", "5"}}));
    // The revocation names organisation 5 only, so the deployment stays with 6, which the approval
    // below uses.
    EXPECT_EQ(services->registry().byId(d1.id)->orgIds, QList<qint64>({6}));

    // Approvals follow the lock's biometric setting and ask Windows Hello with the approval text.
    test::FakePushChallenges challenges(server);
    challenges.add(QStringLiteral("c1"), QStringLiteral("ft"), {{"ttlSeconds", 60}, {"secondsRemaining", 50}});
    services->appLock().setApprovalBiometric(true);
    PushEnvelope envelope;
    envelope.challengeId = QStringLiteral("c1");
    envelope.flow = QStringLiteral("push");
    envelope.orgId = 6;
    envelope.fetchToken = QStringLiteral("ft");
    envelope.baseUrl = server.baseUrl();
    runTask(services->challenges().present(envelope));
    runTask(services->challenges().approve());
    EXPECT_EQ(verification.lastReason, QStringLiteral("Approve this sign-in"));
    EXPECT_EQ(challenges.status(QStringLiteral("c1")), QStringLiteral("approved"));

    // A toast's approval is left to the program while the same setting is on.
    services->challenges().close(QStringLiteral("c1"));
    toasts.activate({QStringLiteral("approve"), QStringLiteral(R"({"challenge_id":"c2","fetch_token":"ft","org_id":"6"})")});
    // c2 was never added to the fake challenges, so the wait accepts whatever phase follows
    // fetching.
    ASSERT_TRUE(waitUntil([&] {
        const auto &open = services->challenges().envelope();
        return open && open->challengeId == QStringLiteral("c2") && services->challenges().phase() != SheetPhase::fetching;
    }));
    // The one response is c1's; had the toast approved c2 directly, there would be a second.
    EXPECT_EQ(server.count(QStringLiteral("/authentication/push/respond")), 1);
}

TEST_F(AppServicesTest, AnEnrollmentTakesThePushTokenAndSendsTheChannelToTheNewDeployment)
{
    test::FakeDeviceEndpoints endpoints(server);
    endpoints.addInvite(QStringLiteral("invite"), {.orgId = 7});
    cloud.registrationToken = QStringLiteral("fcm-1");
    auto services = makeServices();
    runTask(services->start());
    settle(*services);
    // No deployment exists yet, so there is nowhere to send the channel. This zero ties the later
    // count of 1 to the enrollment.
    ASSERT_EQ(server.count(refreshPath), 0);

    InvitePayload invite;
    invite.token = QStringLiteral("invite");
    invite.orgId = 7;
    invite.kind = EnrollmentKind::platform;
    invite.baseUrl = server.baseUrl();
    const InspectedInvite inspected = runTask(services->enrollment().inspect(invite));
    runTask(services->enrollment().enroll(inspected.details, inspected.invite));

    // The two push routes differ: the cloud token travels inside the enrollment request, while the
    // Windows channel follows in a refresh request of its own, sent in the background and
    // addressed to organisation 7.
    EXPECT_EQ(server.last(QStringLiteral("/api/v1/device/enroll"))->json()["pushToken"], "fcm-1");
    ASSERT_TRUE(waitUntil([&] { return server.count(refreshPath) == 1; }));
    EXPECT_EQ(server.last(refreshPath)->json()["pushTransport"], "wns");
    EXPECT_EQ(server.last(refreshPath)->header("X-Quillmar-Device-Org"), "7");
}

TEST_F(AppServicesTest, ThePendingCheckAsksOnlyActiveDeploymentsAndGoesOnAfterARevokedOrganisation)
{
    // Only the last of the four deployments may be asked: the first is revoked, the second points
    // at the demo server, and the third no longer has the key its record names.
    store(QStringLiteral("revoked"), {1}, DeploymentStatus::revoked);
    store(QStringLiteral("demo"), {2}, DeploymentStatus::active, build::demoServerBaseUrl);
    Deployment missing = store(QStringLiteral("missing"), {3}, DeploymentStatus::active, otherNameOfServer());
    keyHost.addKey(deviceKeyAlias(missing.id, DeviceKeyKind::api));   // replaced: the stored key id no longer matches
    const Deployment live = store(QStringLiteral("live"), {5, 6});
    // Organisation 5 answers as revoked and 6 with one open request, so reaching p1 proves that
    // the check went on past the 401.
    server.handle(pendingPath, [](const test::ReceivedRequest &request) {
        if (request.header("X-Quillmar-Device-Org") == "5")
            return ServerAnswer::json(401, {{"error", "device_revoked"}});
        return ServerAnswer::json(200, {{"items",
                                         {{{"challengeId", "p1"},
                                           {"flow", "push"},
                                           {"status", "pending"},
                                           {"email", "ann@corp"},
                                           {"expiresAt", "2026-01-15T12:01:00Z"}}}}});
    });
    auto services = makeServices();

    runTask(services->start());
    settle(*services);

    EXPECT_EQ(services->registry().byId(missing.id)->status, DeploymentStatus::keyMissing);
    EXPECT_EQ(pendingAskedFor(), QStringList({"5", "6"}));
    EXPECT_EQ(services->registry().byId(live.id)->orgIds, QList<qint64>({6}));
    ASSERT_TRUE(services->challenges().envelope());
    EXPECT_EQ(services->challenges().envelope()->challengeId, QStringLiteral("p1"));
    // The listed item names no deployment, so the id has to come from the one that was asked.
    EXPECT_EQ(services->challenges().envelope()->deploymentId, live.id);
}

TEST_F(AppServicesTest, AReturnToTheForegroundDuringTheStartUpCheckAsksNoServerTwice)
{
    store(QStringLiteral("d1"), {5});
    // Holding the first answer keeps the start-up check open for as long as the test needs, and
    // answerOnce leaves later requests unaffected.
    server.answerOnce(pendingPath, ServerAnswer{.body = R"({"items":[]})", .held = true});
    auto services = makeServices();

    runTask(services->start());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(services->checkingPending());
    // This must end without waiting for the held answer, since release() comes only afterwards.
    runTask(services->onResume());
    server.release();
    settle(*services);

    EXPECT_EQ(server.count(pendingPath), 1);

    runTask(services->onResume());   // a later return asks again
    EXPECT_EQ(server.count(pendingPath), 2);
}

TEST_F(AppServicesTest, AFailedPushStartIsWrittenOutAndTheStartStillCompletes)
{
    store(QStringLiteral("d1"), {5});
    // Failing the host's status call breaks the push start midway; the code and message reappear
    // in the diagnostic line as "boom: broken".
    wnsHost.failure = {QStringLiteral("status"), engine::MethodError{QStringLiteral("boom"), QStringLiteral("broken"), {}}};
    auto services = makeServices();

    runTask(services->start());

    EXPECT_TRUE(services->started());
    // The push start runs in the background, so its line may appear only after start() has
    // finished.
    ASSERT_TRUE(waitUntil([] { return !debugLines.isEmpty(); }));
    EXPECT_EQ(debugLines, QStringList({"push start failed: boom: broken"}));
    ASSERT_TRUE(waitUntil([&] { return !services->checkingPending(); }));
    EXPECT_EQ(server.count(pendingPath), 1);
}

TEST_F(AppServicesTest, OneDeploymentsFailureDoesNotStopTheStart)
{
    // Unreachable, then healthy, then one whose key store fails while its accounts are refreshed.
    store(QStringLiteral("gone"), {1}, DeploymentStatus::active, QStringLiteral("http://127.0.0.1:1"));
    // The second name keeps this server apart from the one "broken" uses, though both reach the
    // same fake.
    store(QStringLiteral("fine"), {2}, DeploymentStatus::active, otherNameOfServer());
    store(QStringLiteral("broken"), {3}, DeploymentStatus::active, std::nullopt, KeyHeldBy::windowsHello);
    // The error is set on the Windows Hello fake, which holds only the key of "broken"; the other
    // two keys live in the host and still sign.
    hello.signError = platform::HelloError{platform::HelloErrorKind::other, QStringLiteral("the key store is busy")};
    server.answer(listPath, ServerAnswer::json(200, {{"accounts", {{{"id", 2}, {"orgId", 2}, {"email", "ann@corp"}}}}}));
    auto services = makeServices();

    runTask(services->start());

    EXPECT_TRUE(services->started());
    EXPECT_EQ(services->accounts().ownerEmail(), QStringLiteral("ann@corp"));   // "fine" was refreshed
    EXPECT_EQ(links.initialLinkRequests, 1);
    ASSERT_TRUE(waitUntil([&] { return !services->checkingPending(); }));
    // Only "fine" gets through to the fake: "gone" points at another address, and "broken" fails
    // to sign.
    EXPECT_EQ(pendingAskedFor(), QStringList({"2"}));
    ASSERT_TRUE(waitUntil([&] { return wnsHost.calls.contains(QStringLiteral("createChannel")); }));
    ASSERT_TRUE(waitUntil([&] { return services->push().wnsReady(); }));
    EXPECT_TRUE(debugLines.isEmpty());
}

TEST_F(AppServicesTest, ResetPhoneWithEveryServerUnreachableRemovesEverythingHereThenResetsTheLock)
{
    store(QStringLiteral("d1"), {1, 2}, DeploymentStatus::active, QStringLiteral("http://127.0.0.1:1"));
    store(QStringLiteral("d2"), {3}, DeploymentStatus::active, QStringLiteral("http://127.0.0.1:9"));
    wnsHost.supported = false;
    auto services = makeServices();
    runTask(services->start());
    ASSERT_TRUE(waitUntil([&] { return !services->checkingPending(); }));
    runTask(services->appLock().setPin(QStringLiteral("123456")));
    // -1 stands for a lock that was never reset; 0 means the deployments were already gone when
    // the PIN went.
    qsizetype deploymentsWhenLockReset = -1;
    // Connected after setPin(), so a signal seen without a PIN belongs to the reset; signals sent
    // while a PIN is set are ignored.
    QObject::connect(&services->appLock(), &AppLock::changed, [&] {
        if (!services->appLock().hasPin())
            deploymentsWhenLockReset = services->registry().all().size();
    });

    runTask(services->resetPhone());

    EXPECT_TRUE(services->registry().all().isEmpty());
    // The entry itself must be gone, not left behind as an empty list.
    EXPECT_FALSE(storage.values.contains(QStringLiteral("deployments_v1")));
    for (const char *id : {"d1", "d2"})
        EXPECT_FALSE(keyHost.hasKey(deviceKeyAlias(QString::fromLatin1(id), DeviceKeyKind::api))) << id;
    EXPECT_FALSE(services->appLock().hasPin());
    EXPECT_EQ(deploymentsWhenLockReset, 0);
}

TEST_F(AppServicesTest, DisposalStopsThePushChannelAndTheLinks)
{
    auto services = makeServices();
    runTask(services->start());
    settle(*services);

    runTask(services->dispose());

    EXPECT_FALSE(services->push().wnsPush()->refreshTimer());
    // Sent after disposal to show that the services no longer listen for links: the callback must
    // not be recorded.
    links.send(QStringLiteral("quillmar://signin?code=x&state=y"));
    EXPECT_FALSE(services->deepLinks().lastSignInCallback());
}

TEST_F(AppServicesTest, APushedRequestIsFetchedApprovedAndVerifiedByItsServer)
{
    store(QStringLiteral("d1"), {5});
    test::FakePushChallenges challenges(server);
    challenges.add(QStringLiteral("c9"), QStringLiteral("fetch-9"),
                   {{"ttlSeconds", 60}, {"secondsRemaining", 45}, {"requester", "ann@corp"}});
    auto services = makeServices();
    runTask(services->start());
    settle(*services);

    // The message wraps its fields in "data" and gives org_id as a number, whereas the toast and
    // revocation messages above give it as text.
    wnsHost.push(QString::fromStdString(Json{{"data",
                                              {{"type", "challenge"},
                                               {"challenge_id", "c9"},
                                               {"fetch_token", "fetch-9"},
                                               {"org_id", 5},
                                               {"flow", "push"},
                                               {"base_url", server.baseUrl().toStdString()}}}}
                                             .dump()));
    ASSERT_TRUE(waitUntil([&] { return services->challenges().phase() == SheetPhase::ready; }));
    EXPECT_EQ(services->challenges().challenge()->requester, QStringLiteral("ann@corp"));

    runTask(services->challenges().approve());

    EXPECT_EQ(challenges.status(QStringLiteral("c9")), QStringLiteral("approved"));
    EXPECT_TRUE(server.answerSignatureValid(*server.last(QStringLiteral("/authentication/push/respond"))));
}

} // namespace
} // namespace quillmar
