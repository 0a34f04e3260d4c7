/*
 * Runs the push service against fakes of the host channel, toasts, app lifecycle and cloud
 * messaging, with a real registry and challenge model behind it. Payloads come in through the host
 * channel, directly through handleData or from a toast. A sign-in request ends in the challenge
 * model, other types in a toast, an alert or a sign-out. The remaining tests cover sending this
 * computer's push address to the server, with one request for each organisation, counted on the
 * refresh path. Channel and toast events need start to have run first.
 */
#include "push/push_service.h"

#include "enrollment/device_identity.h"
#include "enrollment/enrollment_service.h"
#include "models/challenge_model.h"
#include "push/build_constants.h"
#include "push/challenge_notifications.h"

#include "push_fixture.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_cloud_messaging.h"
#include "support/fake_device_info.h"
#include "support/fake_toast_notifications.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmar {
namespace {

using platform::AppLifecycleState;
using test::runTask;
using test::ServerAnswer;
using test::waitUntil;

const QString getChallengePath = QStringLiteral("/authentication/push/getChallenge");
const QString respondPath = QStringLiteral("/authentication/push/respond");
const QString refreshPath = QStringLiteral("/api/v1/device/pushToken/refresh");

class PushServiceTest : public test::PushFixture {
protected:
    void SetUp() override
    {
        // Two organisations, so sending the push address for this deployment once makes two
        // refresh requests.
        deployment = enroll(QStringLiteral("d1"), {5, 6});
        // Answers a fetch whatever its id, so a test can make up challenge ids without registering
        // them.
        server.answer(getChallengePath,
                      ServerAnswer::json(200, {{"status", "pending"}, {"ttlSeconds", 60}, {"secondsRemaining", 50}}));
    }

    // Without a messaging client the service has no token to offer and relies on the host's
    // channel.
    std::unique_ptr<PushService> makeService(platform::CloudMessaging *cloud = nullptr)
    {
        return std::make_unique<PushService>(
            registry, challenges,
            [this](QString deploymentId, qint64 orgId) -> QCoro::Task<> {
                // The sign-out is noted and not carried out: the registry still serves the
                // organisation afterwards, so a test sees the decision alone.
                signedOut.push_back({deploymentId, orgId});
                co_return;
            },
            [this] { return approvalBiometric; },
            PushPlatform{moduleEnd, toasts, cloud, lifecycle, storage, clock});
    }

    // A request of the fake server, as the push channel delivers it.
    std::string request(const QString &challengeId, const Json &extra = Json::object()) const
    {
        // The flow given here goes into the toast's id, so it must be the one requestToast uses.
        Json payload = {{"challenge_id", challengeId.toStdString()}, {"fetch_token", "ft"}, {"org_id", 5},
                        {"flow", "push"}, {"base_url", server.baseUrl().toStdString()}};
        // A key given in extra replaces the one above.
        payload.update(extra);
        // The channel delivers the fields under "data"; tests that imitate a toast take that inner
        // object out again.
        return Json{{"data", payload}}.dump();
    }

    void deliver(const std::string &payloadText)
    {
        // Taken before the push, so that several deliveries in one test are each waited for.
        const int before = host.pushesAnswered;
        host.push(QString::fromStdString(payloadText));
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(waitUntil([&] { return host.pushesAnswered == before + 1; }));
    }

    static int requestToast(const QString &challengeId)
    {
        return notificationIdFor(QStringLiteral("push"), challengeId);
    }

    test::FakeWnsHost host{hostEnd};
    test::FakeToastNotifications toasts;
    test::FakeAppLifecycle lifecycle;
    test::FakeDeviceInfo deviceInfo;
    DeviceIdentity identity{deviceInfo};
    EnrollmentService enrollment{registry, identity};
    // Members are built in the order they are declared: the identity needs the device info, the
    // enrollment service needs the identity, and this model needs the enrollment service.
    ChallengeModel challenges{registry, enrollment};
    Deployment deployment;
    // Read by the service through a function when it is needed, so a test can change it after
    // makeService.
    bool approvalBiometric = false;
    std::vector<std::pair<QString, qint64>> signedOut;
};

TEST_F(PushServiceTest, StartInitialisesTheToastsAndTheChannel)
{
    auto service = makeService();
    runTask(service->start());

    // The settings are read below, so the test must stop here if the toasts were not initialised.
    ASSERT_TRUE(toasts.settings);
    EXPECT_EQ(toasts.settings->displayName, QStringLiteral("Quillmar"));
    EXPECT_EQ(toasts.settings->appUserModelId, QStringLiteral("Quillmar.Authenticator"));
    EXPECT_EQ(toasts.settings->activatorId, QStringLiteral("e3a94d07-2b6f-4c18-9f5a-71c0d8e2b364"));
    EXPECT_TRUE(service->wnsReady());
    // One upload each for organisations 5 and 6.
    EXPECT_EQ(server.count(refreshPath), 2);
}

TEST_F(PushServiceTest, FailingToastsOrAMissingChannelDoNotStopTheStart)
{
    toasts.fail = true;
    host.supported = false;
    auto service = makeService();

    // Both failures are set before this, and the task must still end normally.
    runTask(service->start());

    EXPECT_FALSE(service->wnsReady());
    // The channel object exists even when the host offers no channel, but no timer is left running
    // for it.
    ASSERT_TRUE(service->wnsPush());
    EXPECT_FALSE(service->wnsPush()->refreshTimer());
}

TEST_F(PushServiceTest, ARequestIsFetchedAndQueuedWithAToastOnlyOutsideTheForeground)
{
    auto service = makeService();
    runTask(service->start());

    deliver(request(QStringLiteral("c1")));
    // In the foreground the sheet itself shows the request, so no toast is added.
    EXPECT_TRUE(toasts.showOrder.isEmpty());
    ASSERT_TRUE(challenges.envelope());
    EXPECT_EQ(challenges.envelope()->challengeId, QStringLiteral("c1"));
    EXPECT_EQ(challenges.phase(), SheetPhase::ready);
    EXPECT_EQ(server.count(getChallengePath), 1);

    // Inactive already counts as outside the foreground, not just hidden.
    for (const auto state : {AppLifecycleState::inactive, AppLifecycleState::hidden}) {
        lifecycle.setState(state);
        const QString id = state == AppLifecycleState::hidden ? QStringLiteral("c3") : QStringLiteral("c2");
        deliver(request(id));
        EXPECT_TRUE(toasts.onScreen.contains(requestToast(id)));
    }
    // c1 is still open, so c2 and c3 wait behind it although each had its toast.
    EXPECT_EQ(challenges.queueLength(), 2);
    EXPECT_EQ(challenges.envelope()->challengeId, QStringLiteral("c1"));
}

TEST_F(PushServiceTest, ARequestToastNamesTheRequestAndCarriesItsPayload)
{
    // The title is the given one, or else the label of the kind, followed by the e-mail if there
    // is one. The body takes the binding message before the given body, then the app name, and a
    // plain question when there is nothing to say.
    const struct {
        const char *name;
        PushPayload extra;
        const char *title;
        const char *body;
    } cases[] = {
        {"given title and body", {{"title", "Sign in?"}, {"body", "From the VPN"}}, "Sign in?", "From the VPN"},
        {"kind, e-mail and app name",
         {{"kind", "database"}, {"user_email", "ann@corp.example"}, {"app_name", "Payroll"}},
         "Database sign-in · ann@corp.example", "Payroll"},
        {"binding message before the body", {{"binding_message", "Code 42"}, {"body", "ignored"}}, "Sign-in request",
         "Code 42"},
        {"nothing to say", {}, "Sign-in request", "Approve this sign-in?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PushPayload payload{{"challenge_id", "c1"}, {"fetch_token", "ft"}, {"org_id", "5"}};
        payload.insert(c.extra);

        runTask(showChallengeNotification(toasts, payload));

        // The payload names no flow, so the toast's id is formed with the default "ad".
        const auto &toast = toasts.onScreen.at(notificationIdFor(QStringLiteral("ad"), QStringLiteral("c1")));
        EXPECT_EQ(toast.title, QString::fromUtf8(c.title));
        EXPECT_EQ(toast.body, QString::fromUtf8(c.body));
        ASSERT_TRUE(toast.payload);
        // The toast carries the full payload, fetch token included, so that a tap can open the
        // request without the push being delivered again.
        EXPECT_EQ(Json::parse(toast.payload->toStdString()), payloadToJson(payload));
    }

    // The cases above used the same id, so a toast left from them would hide the result of the
    // next call.
    toasts.onScreen.clear();
    runTask(showChallengeNotification(toasts, {{"challenge_id", "c1"}, {"org_id", "5"}}));   // no fetch token
    EXPECT_TRUE(toasts.onScreen.empty());
}

TEST(NotificationIdFor, IsTheSameInEveryRunAndSeparatesFlows)
{
    // FNV-1a of "ad:c1" with the top bit cleared: a toast shown by an earlier run is withdrawn
    // by this one, which a per-process seeded hash would not do.
    EXPECT_EQ(notificationIdFor(QStringLiteral("ad"), QStringLiteral("c1")), 419979786);
    // The same challenge id in two flows means two requests, and withdrawing the toast of one must
    // not touch the other.
    EXPECT_NE(notificationIdFor(QStringLiteral("push"), QStringLiteral("c1")),
              notificationIdFor(QStringLiteral("ad"), QStringLiteral("c1")));
    for (const char *id : {"c1", "c2", "long-challenge-id-0123456789", ""})
        EXPECT_GE(notificationIdFor(QStringLiteral("ad"), QString::fromLatin1(id)), 0) << id;
}

TEST_F(PushServiceTest, AResolvedRequestWithdrawsItsToastAndTurnsTheSheetToAnsweredElsewhere)
{
    // Set before the delivery, since the request would get no toast in the foreground and there
    // would be nothing to withdraw.
    lifecycle.setState(AppLifecycleState::hidden);
    auto service = makeService();
    runTask(service->start());
    deliver(request(QStringLiteral("c1")));
    ASSERT_TRUE(toasts.onScreen.contains(requestToast(QStringLiteral("c1"))));

    // The organisation is no number, so the message is ignored as a whole: the toast stays and the
    // sheet remains ready.
    runTask(service->handleData({{"type", "challenge_resolved"}, {"challenge_id", "c1"}, {"org_id", "x"},
                                 {"flow", "push"}}));
    EXPECT_TRUE(toasts.cancelled.isEmpty());
    EXPECT_EQ(challenges.phase(), SheetPhase::ready);

    runTask(service->handleData({{"type", "challenge_resolved"}, {"challenge_id", "c1"}, {"org_id", "5"},
                                 {"flow", "push"}, {"status", "approved"}}));
    // Withdrawn under the id it was shown with, which is worked out again from flow and challenge
    // id.
    EXPECT_EQ(toasts.cancelled, QList<int>({requestToast(QStringLiteral("c1"))}));
    EXPECT_TRUE(challenges.resolvedElsewhere());
    EXPECT_EQ(challenges.phase(), SheetPhase::done);
    EXPECT_EQ(challenges.challenge()->status, ChallengeStatus::approved);
}

TEST_F(PushServiceTest, ARevokedDeviceSignsOutOnlyAnOrganisationItServes)
{
    // Not started: handleData works without the channel and the toasts having been set up.
    auto service = makeService();
    const QString keyId = *deployment.apiKeyId;
    const struct {
        const char *name;
        PushPayload payload;
        bool signsOut;
    } cases[] = {
        {"unknown key", {{"type", "device_revoked"}, {"key_id", "feed"}, {"org_id", "5"}}, false},
        {"organisation not served", {{"type", "device_revoked"}, {"key_id", keyId}, {"org_id", "9"}}, false},
        {"no organisation", {{"type", "device_revoked"}, {"key_id", keyId}}, false},
        {"its own key in capitals", {{"type", "device_revoked"}, {"key_id", keyId.toUpper()}, {"org_id", "6"}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so the check after the loop sees the sign-out of the last row by
        // itself.
        signedOut.clear();
        runTask(service->handleData(c.payload));
        EXPECT_EQ(signedOut.size(), c.signsOut ? 1u : 0u);
    }
    // The key matched in capitals, and the organisation is the 6 of the message, not the first one
    // of the deployment.
    EXPECT_EQ(signedOut.front(), std::pair(QStringLiteral("d1"), qint64(6)));
    EXPECT_TRUE(toasts.showOrder.isEmpty());
}

TEST_F(PushServiceTest, NewDeviceAndTestNotificationsShowPlainToastsNumberedInTurn)
{
    auto service = makeService();
    int alerts = 0;
    // Counts both the setting and the clearing of an alert.
    QObject::connect(service.get(), &PushService::newDeviceAlertChanged, [&] { ++alerts; });

    runTask(service->handleData({{"type", "new_device"}}));
    // Without a device name a general wording stands in, and a missing organisation stays empty.
    EXPECT_EQ(service->newDeviceAlert(), (NewDeviceAlert{QStringLiteral("A new device"), std::nullopt}));
    EXPECT_EQ(toasts.onScreen.at(1).title, QStringLiteral("New device added"));
    EXPECT_EQ(toasts.onScreen.at(1).body, QStringLiteral("A new device was added to your account. Not you? Remove it."));

    runTask(service->handleData({{"type", "new_device"}, {"device_name", "Pixel 9"}, {"org_id", "5"}},
                                QStringLiteral("Heads up"), QStringLiteral("Pixel 9 joined")));
    EXPECT_EQ(service->newDeviceAlert(), (NewDeviceAlert{QStringLiteral("Pixel 9"), 5}));
    // Texts that come with the message are used in place of the ones the service would build.
    EXPECT_EQ(toasts.onScreen.at(2).title, QStringLiteral("Heads up"));
    EXPECT_EQ(toasts.onScreen.at(2).body, QStringLiteral("Pixel 9 joined"));

    // Recognised by its kind, without a type.
    runTask(service->handleData({{"kind", "test"}}));
    EXPECT_EQ(toasts.onScreen.at(3).title, QStringLiteral("Quillmar"));
    EXPECT_EQ(toasts.onScreen.at(3).body, QStringLiteral("You're set up. Notifications work."));

    runTask(service->handleData({{"kind", "Test"}}));   // kinds compare exactly
    EXPECT_EQ(toasts.showOrder, QList<int>({1, 2, 3}));

    service->clearNewDeviceAlert();
    EXPECT_FALSE(service->newDeviceAlert());
    // Two alerts set and one cleared; the test notifications do not count.
    EXPECT_EQ(alerts, 3);
    EXPECT_TRUE(challenges.envelope() == std::nullopt);
}

TEST_F(PushServiceTest, TappingARequestsToastOpensItAndBringsTheWindowForward)
{
    auto service = makeService();
    runTask(service->start());
    // A toast holds the inner fields without the "data" wrapper of the channel.
    const QString payload = QString::fromStdString(Json::parse(request(QStringLiteral("c1")))["data"].dump());

    // An empty action id stands for a tap on the toast itself and not on one of its buttons.
    toasts.activate({QString(), payload});
    ASSERT_TRUE(waitUntil([&] { return challenges.phase() == SheetPhase::ready; }));
    EXPECT_EQ(challenges.envelope()->challengeId, QStringLiteral("c1"));
    ASSERT_TRUE(waitUntil([&] { return host.calls.contains(QStringLiteral("bringToFront")); }));

    // Once closed in the program, a later tap on its toast changes nothing.
    challenges.close(QStringLiteral("c1"));
    toasts.activate({QString(), payload});
    // The window comes forward for the second tap too, although its request stays closed.
    ASSERT_TRUE(waitUntil([&] { return host.calls.count(QStringLiteral("bringToFront")) == 2; }));
    EXPECT_FALSE(challenges.isActive());
    // The second tap did not ask the server again.
    EXPECT_EQ(server.count(getChallengePath), 1);
}

TEST_F(PushServiceTest, AToastActionIsAnsweredWithoutTheSheetUnlessItNeedsTheUser)
{
    auto service = makeService();
    runTask(service->start());
    const auto payloadOf = [this](const QString &id) {
        return QString::fromStdString(Json::parse(request(id))["data"].dump());
    };

    toasts.activate({QStringLiteral("deny"), payloadOf(QStringLiteral("c1"))});
    ASSERT_TRUE(waitUntil([&] { return toasts.onScreen.contains(requestToast(QStringLiteral("c1"))); }));
    // The outcome is shown under the id of the request's own toast, so it takes that toast's
    // place.
    EXPECT_EQ(toasts.onScreen.at(requestToast(QStringLiteral("c1"))).title, QStringLiteral("Denied"));
    EXPECT_EQ(server.count(respondPath), 1);
    // The denial went to the server without the request being opened in the sheet.
    EXPECT_FALSE(challenges.isActive());

    // From here on an approval needs the user, so the button can no longer be answered in the
    // background.
    approvalBiometric = true;
    // Put up by hand, because c2 did not come through the channel and the test needs a toast that
    // can be withdrawn.
    toasts.show(requestToast(QStringLiteral("c2")), QStringLiteral("Sign-in request"), QString(), std::nullopt);
    toasts.activate({QStringLiteral("approve"), payloadOf(QStringLiteral("c2"))});
    ASSERT_TRUE(waitUntil([&] { return challenges.phase() == SheetPhase::ready; }));
    EXPECT_EQ(challenges.envelope()->challengeId, QStringLiteral("c2"));
    EXPECT_FALSE(toasts.onScreen.contains(requestToast(QStringLiteral("c2"))));
    // Still the one answer for c1: the approval of c2 waits in the sheet and has not been sent.
    EXPECT_EQ(server.count(respondPath), 1);
}

TEST_F(PushServiceTest, AStartByAToastHandlesThatToast)
{
    // Must be set before start, which is where the service asks whether a toast launched the
    // program.
    toasts.launch = {true, platform::NotificationResponse{
                               QString(), QString::fromStdString(Json::parse(request(QStringLiteral("c1")))["data"].dump())}};
    auto service = makeService();

    runTask(service->start());

    // Start may return before the request has been fetched, so the phase is awaited.
    ASSERT_TRUE(waitUntil([&] { return challenges.phase() == SheetPhase::ready; }));
    EXPECT_EQ(challenges.envelope()->challengeId, QStringLiteral("c1"));
}

// The server answers the token upload of one organisation so; the others take it.
void refuseTokenOf(test::FakeOrgServer &server, QByteArray orgId, ServerAnswer answer)
{
    // Id and answer are captured by value because the handler is called long after this function
    // has returned.
    server.handle(refreshPath, [orgId, answer](const test::ReceivedRequest &request) {
        return request.header("X-Quillmar-Device-Org") == orgId ? answer : ServerAnswer::json(200, Json::object());
    });
}

TEST_F(PushServiceTest, ATokenUploadSignsOutAnOrganisationThatRevokedThisComputer)
{
    refuseTokenOf(server, "5", ServerAnswer::json(401, {{"error", "device_revoked"}}));
    auto service = makeService();

    // A revoked organisation does not make the upload fail: it is signed out and there is nothing
    // left to send for it.
    EXPECT_TRUE(runTask(service->syncToken(QStringLiteral("fcm-token"))));

    EXPECT_EQ(signedOut, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("d1"), 5}}));
    // Organisation 6 was still sent its token after the refusal for 5.
    EXPECT_EQ(server.count(refreshPath), 2);
    EXPECT_EQ(server.last(refreshPath)->json(), Json({{"pushTransport", "fcm"}, {"pushToken", "fcm-token"}}));
}

TEST_F(PushServiceTest, ATokenUploadMarksAConflictingDeploymentRevokedAndGoesOn)
{
    // The same fake server under another host name, so that d2 counts as belonging to a different
    // server than d1.
    const Deployment other = enroll(QStringLiteral("d2"), {7, 8}, DeploymentStatus::active, otherSpellingOfServer());
    refuseTokenOf(server, "7", ServerAnswer::json(409, {{"error", "claimed"}}));
    auto service = makeService();

    EXPECT_TRUE(runTask(service->syncToken(QStringLiteral("fcm-token"))));

    // The conflict of one organisation marks the deployment as a whole.
    EXPECT_EQ(registry.byId(other.id)->status, DeploymentStatus::revoked);
    // Two requests for d1 and two for d2 make four.
    EXPECT_EQ(server.count(refreshPath), 4);   // org 8 is still sent after the conflict of org 7
    // A conflict changes the stored status but does not go through the sign-out function, unlike a
    // revoked device.
    EXPECT_TRUE(signedOut.empty());
}

TEST_F(PushServiceTest, ARefusedTokenUploadStaysUnsyncedUntilOneSucceeds)
{
    refuseTokenOf(server, "6", ServerAnswer::json(503, {{"error", "down"}}));
    auto service = makeService();

    EXPECT_FALSE(runTask(service->syncToken(QStringLiteral("fcm-token"))));
    EXPECT_FALSE(service->tokenSynced());
    // Organisation 5 took the token and 6 did not; one refusal is enough to leave the token
    // unsynced.
    EXPECT_EQ(server.count(refreshPath), 2);

    server.handle(refreshPath, [](const test::ReceivedRequest &) { return ServerAnswer::json(200, Json::object()); });
    EXPECT_TRUE(runTask(service->syncToken(QStringLiteral("fcm-token"))));
    EXPECT_TRUE(service->tokenSynced());
}

TEST_F(PushServiceTest, TheMessagingTokenIsCachedOnlyWhenItCouldBeAsked)
{
    // No messaging client at all: no token, and no error either.
    EXPECT_EQ(runTask(makeService(nullptr)->currentToken()), std::nullopt);

    test::FakeCloudMessaging cloud;
    cloud.failToken = true;
    auto service = makeService(&cloud);
    EXPECT_EQ(runTask(service->currentToken()), std::nullopt);
    // The failure must not be remembered as an answer, or the next call would not ask again.
    EXPECT_FALSE(service->fcmToken());

    cloud.failToken = false;
    cloud.registrationToken = QStringLiteral("fcm-1");
    EXPECT_EQ(runTask(service->currentToken()), QStringLiteral("fcm-1"));
    cloud.registrationToken = QStringLiteral("fcm-2");
    // The client now has a new token, but the first one obtained is returned from the cache.
    EXPECT_EQ(runTask(service->currentToken()), QStringLiteral("fcm-1"));
    // One request failed and one succeeded; the third call was answered without asking.
    EXPECT_EQ(cloud.tokenRequests, 2);
}

TEST_F(PushServiceTest, ResyncSendsTheChannelAgainOrElseAnUnsyncedToken)
{
    test::FakeCloudMessaging cloud;
    cloud.registrationToken = QStringLiteral("fcm-1");
    // Not started, so there is no channel to send and the messaging token is what gets synced.
    auto unstarted = makeService(&cloud);
    runTask(unstarted->resyncIfNeeded());
    EXPECT_EQ(server.count(refreshPath), 2);
    runTask(unstarted->resyncIfNeeded());   // synced already
    EXPECT_EQ(server.count(refreshPath), 2);

    auto started = makeService(&cloud);
    runTask(started->start());
    // Start sends the channel for both organisations: 2 + 2 = 4.
    EXPECT_EQ(server.count(refreshPath), 4);
    server.answer(refreshPath, ServerAnswer::json(503, {{"error", "down"}}));
    clock.advance(11 * 60 * 1000);
    // With time moved on and the stored record of the last sync gone, the channel is due to be
    // sent again.
    storage.values.remove(QStringLiteral("wns_sync_v1"));
    runTask(started->resyncIfNeeded());
    // Both organisations refused the channel, and the count of 4 + 2 shows that the messaging
    // token was not tried in its place.
    EXPECT_EQ(server.count(refreshPath), 6);
    EXPECT_EQ(server.last(refreshPath)->json()["pushTransport"], "wns");
}

TEST_F(PushServiceTest, AnEnrollmentSendsTheChannelToThatDeploymentAnew)
{
    auto service = makeService();
    runTask(service->start());
    ASSERT_EQ(server.count(refreshPath), 2);
    runTask(service->resyncIfNeeded());
    // Shows that nothing is due, so the requests counted below come from the enrollment alone.
    ASSERT_EQ(server.count(refreshPath), 2);

    runTask(service->onEnrolled(deployment));

    // Sent again for both organisations, though the same channel had already been taken.
    EXPECT_EQ(server.count(refreshPath), 4);
}

TEST_F(PushServiceTest, AfterDisposalPayloadsAndToastsAreIgnored)
{
    auto service = makeService();
    runTask(service->start());
    runTask(service->dispose());

    runTask(service->handleData({{"kind", "test"}}));
    toasts.activate({QString(), QString::fromStdString(Json::parse(request(QStringLiteral("c1")))["data"].dump())});
    // Gives anything the tap might have set going a chance to run, so that the checks below mean
    // something.
    QCoreApplication::processEvents();

    EXPECT_TRUE(toasts.showOrder.isEmpty());
    EXPECT_FALSE(challenges.isActive());
    // The channel object can still be asked after disposal, but its timer has gone.
    EXPECT_FALSE(service->wnsPush()->refreshTimer());
}

TEST(QuillmarBackgroundHandler, OnlyInitialisesTheMessagingClient)
{
    auto cloud = std::make_shared<test::FakeCloudMessaging>();
    // The handler does not keep the client alive, which is what lets the reset at the end take it
    // away.
    const auto handler = quillmarBackgroundHandler(cloud);

    handler({{QStringLiteral("type"), QStringLiteral("challenge")}});
    // The message is not looked at further: there is no service here that could take it.
    EXPECT_TRUE(cloud->initialized);

    cloud->failInitialize = true;
    handler({});   // a failure stays inside
    cloud.reset();
    handler({});   // the client is gone: nothing to do
}

} // namespace
} // namespace quillmar
