/*
 * Drives the challenge model through its sheet phases against a fake server and a fake clock.
 * Requests come in by push or from the pending list, one is open at a time, later ones wait, and
 * closing the open one brings up the next. A test registers a request with the fake, hands the
 * matching envelope to present, runs the task and reads phase, challenge and queue length. What
 * follows a close goes on by itself, so tests wait for ready. Fetch counts show whether the server
 * was asked, and a spy on changed shows whether anyone was told.
 */
#include "challenge_fixture.h"

#include <QSignalSpy>

namespace quillmar {
namespace {

using test::runTask;
using test::ServerAnswer;
using test::waitUntil;

// Serves both to script the server's answer and to count fetches, so it must equal the path the
// model asks for.
const QString getChallengePath = QStringLiteral("/authentication/push/getChallenge");

class ChallengeQueueTest : public test::ChallengeFixture {
protected:
    // Without an enrolled deployment for its base URL a pushed request would be dropped, as the
    // test with the unknown server shows.
    void SetUp() override { deployment = enroll(); }

    Deployment deployment;
};

TEST_F(ChallengeQueueTest, FetchesThePushedRequestWithItsFetchToken)
{
    openPushed(QStringLiteral("c1"), pendingChallenge(45));

    const test::ReceivedRequest *fetch = server.last(getChallengePath);
    ASSERT_NE(fetch, nullptr);
    // The whole body is compared, so an extra field fails the test just as a missing one does.
    EXPECT_EQ(fetch->json(), Json({{"orgId", orgId}, {"flow", "push"}, {"challengeId", "c1"}, {"fetchToken", "token-c1"}}));
    // The complete list is compared: a skipped fetching phase or a second ready would show here.
    EXPECT_EQ(phases, (QList<SheetPhase>{SheetPhase::fetching, SheetPhase::ready}));
    EXPECT_EQ(model.deployment(), deployment);
    ASSERT_TRUE(model.challenge());
    EXPECT_EQ(model.challenge()->requester, "ana@acme.test");
    EXPECT_EQ(model.secondsRemaining(), 45);
    // 45 seconds left of a time to live of 60: 45 / 60 = 0.75.
    EXPECT_DOUBLE_EQ(model.progress(), 0.75);
    EXPECT_TRUE(model.ticking());
}

TEST_F(ChallengeQueueTest, FetchFailuresLeaveTheRequestOpenWithTheirText)
{
    // Enrolled as a deployment of its own, because a request whose base URL matches none is
    // dropped without reaching the error phase.
    const Deployment unreachable = enroll(false, QStringLiteral("http://127.0.0.1:1"));
    const struct {
        const char *name;
        std::optional<ServerAnswer> answer;   // none: the request's fetch token is wrong
        // None stands for the fake server's own address.
        std::optional<QString> baseUrl;
        // None means that the error phase is reached without a text, as for the record that cannot
        // be read.
        std::optional<QString> error;
    } rows[] = {
        {"wrong fetch token", std::nullopt, std::nullopt,
         QStringLiteral("The server rejected this response. It may have already been handled.")},
        {"server failure", ServerAnswer::json(500, {{"error", "database down"}}), std::nullopt,
         QStringLiteral("database down")},
        {"unreachable server", std::nullopt, unreachable.baseUrl,
         QStringLiteral("Can't reach the server. If it's internal, check your VPN.")},
        // A record that does not read must not leave the sheet loading for good.
        {"unreadable request", ServerAnswer::json(200, {{"status", "pending"}, {"requester", 5}}), std::nullopt,
         std::nullopt},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = QStringLiteral("f%1").arg(++n);
        // Registered under a token other than the envelope's, so the fake refuses the fetch unless
        // the row scripts an answer of its own.
        requests.add(id, QStringLiteral("other-token"), pendingChallenge());
        if (row.answer)
            server.answerOnce(getChallengePath, *row.answer);
        PushEnvelope envelope = envelopeFor(id);
        envelope.baseUrl = row.baseUrl.value_or(server.baseUrl());
        runTask(model.present(envelope));

        EXPECT_EQ(model.phase(), SheetPhase::error);
        EXPECT_EQ(model.error(), row.error);
        EXPECT_TRUE(model.isActive());
        EXPECT_FALSE(model.ticking());
        // The failed request stays open until it is closed here; otherwise the next row's request
        // would queue behind it.
        closeOpen();
        EXPECT_FALSE(model.isActive());
    }
}

TEST_F(ChallengeQueueTest, ARequestAnsweredBeforeItWasFetchedIsDone)
{
    Json challenge = pendingChallenge();
    requests.add(QStringLiteral("c1"), QStringLiteral("token-c1"), challenge);
    challenge["status"] = "approved";
    // The fetch itself succeeds, but its record is no longer pending, so the sheet goes to done
    // instead of offering an answer.
    server.answerOnce(getChallengePath, ServerAnswer::json(200, challenge));
    runTask(model.present(envelopeFor(QStringLiteral("c1"))));

    EXPECT_EQ(model.phase(), SheetPhase::done);
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::approved);
}

TEST_F(ChallengeQueueTest, ARequestWithoutItsDeploymentIsDroppedAndTheNextOneOpens)
{
    // Opened first so that the unknown server's request waits in the queue.
    openPushed(QStringLiteral("c1"), pendingChallenge());
    PushEnvelope stranger = envelopeFor(QStringLiteral("c2"));
    stranger.baseUrl = QStringLiteral("https://unknown.example");
    runTask(model.present(stranger));
    requests.add(QStringLiteral("c3"), QStringLiteral("token-c3"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c3"))));
    // The stranger counts as well: a request is matched to its deployment when its turn comes, not
    // when it is queued.
    ASSERT_EQ(model.queueLength(), 2);

    closeOpen();
    // One close takes the queue from 2 to 0, since c2 is dropped on the way and c3 opens without a
    // further call.
    ASSERT_TRUE(waitUntil([&] { return model.phase() == SheetPhase::ready; }));
    EXPECT_EQ(model.envelope()->challengeId, "c3");
    EXPECT_EQ(model.queueLength(), 0);

    // A dropped request is not put away: once its server is known it opens.
    closeOpen();
    stranger.baseUrl = server.baseUrl();
    requests.add(QStringLiteral("c2"), QStringLiteral("token-c2"), pendingChallenge());
    runTask(model.present(stranger));
    EXPECT_EQ(model.phase(), SheetPhase::ready);
}

TEST_F(ChallengeQueueTest, QueuedRequestsOpenInArrivalOrderAndOnlyOnce)
{
    for (const char *id : {"c1", "c2", "c3"})
        requests.add(QString::fromLatin1(id), QStringLiteral("token-") + QString::fromLatin1(id), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c1"))));
    // Set up after c1 has opened, so that the phase changes of its fetch are not counted.
    QSignalSpy changes(&model, &ChallengeModel::changed);
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));
    runTask(model.present(envelopeFor(QStringLiteral("c3"))));
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));
    EXPECT_EQ(model.queueLength(), 2);
    EXPECT_EQ(changes.count(), 2);   // the repeat neither queues nor notifies

    QStringList shown{model.envelope()->challengeId};
    for (int i = 0; i < 2; ++i) {
        closeOpen();
        // The next request is fetched after close has returned, so its ready phase has to be
        // awaited.
        ASSERT_TRUE(waitUntil([&] { return model.phase() == SheetPhase::ready; }));
        shown.append(model.envelope()->challengeId);
    }
    EXPECT_EQ(shown, (QStringList{"c1", "c2", "c3"}));
    closeOpen();
    EXPECT_FALSE(model.isActive());
    // Four calls of present, three fetches: the repeat of c2 cost the server nothing.
    EXPECT_EQ(server.count(getChallengePath), 3);
}

// A close comes from the view of one request; a late one, after that request went, must not put
// away the request that took its place.
TEST_F(ChallengeQueueTest, ACloseNamingARequestThatIsNotOpenChangesNothing)
{
    openPushed(QStringLiteral("c1"), pendingChallenge());
    requests.add(QStringLiteral("c2"), QStringLiteral("token-c2"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));
    // This close does name the open request, so c2 takes its place.
    model.close(QStringLiteral("c1"));
    ASSERT_TRUE(waitUntil([&] { return model.phase() == SheetPhase::ready; }));

    QSignalSpy changes(&model, &ChallengeModel::changed);
    // c1 has already gone and c3 has not arrived yet; neither is the open request, so c2 must stay
    // and no signal may be sent.
    model.close(QStringLiteral("c1"));
    model.close(QStringLiteral("c3"));
    EXPECT_EQ(model.envelope()->challengeId, "c2");
    EXPECT_EQ(model.phase(), SheetPhase::ready);
    EXPECT_EQ(changes.count(), 0);

    // Nor is the named request put away for later.
    closeOpen();
    requests.add(QStringLiteral("c3"), QStringLiteral("token-c3"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c3"))));
    EXPECT_EQ(model.phase(), SheetPhase::ready);
}

TEST_F(ChallengeQueueTest, AClosedRequestIsNeverOpenedAgain)
{
    openPushed(QStringLiteral("c1"), pendingChallenge());
    // A second push of the open request waits behind it.
    runTask(model.present(envelopeFor(QStringLiteral("c1"))));
    requests.add(QStringLiteral("c2"), QStringLiteral("token-c2"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));
    // The repeat of c1 and c2. A push is checked against the waiting requests but not against the
    // open one, so a second c1 can be queued.
    ASSERT_EQ(model.queueLength(), 2);

    closeOpen();
    ASSERT_TRUE(waitUntil([&] { return model.phase() == SheetPhase::ready; }));
    EXPECT_EQ(model.envelope()->challengeId, "c2");
    // One fetch for the first c1 and one for c2; the queued repeat was skipped at its turn without
    // asking the server.
    EXPECT_EQ(server.count(getChallengePath), 2);

    closeOpen();
    QSignalSpy changes(&model, &ChallengeModel::changed);
    // With nothing open and nothing queued, only the memory of the closed id can turn this push
    // away.
    runTask(model.present(envelopeFor(QStringLiteral("c1"))));
    EXPECT_FALSE(model.isActive());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ChallengeQueueTest, CountsDownAndExpiresWithTheServerClock)
{
    openPushed(QStringLiteral("c1"), pendingChallenge(2));
    QSignalSpy changes(&model, &ChallengeModel::changed);

    clock.advance(1000);
    model.tick();
    EXPECT_EQ(model.secondsRemaining(), 1);
    EXPECT_EQ(model.phase(), SheetPhase::ready);
    EXPECT_EQ(changes.count(), 1);   // every tick redraws the countdown

    // Six seconds have passed of the two. The seconds left are worked out from the clock when
    // asked, so they read 0 before the next tick, while the phase changes in tick alone.
    clock.advance(5000);
    EXPECT_EQ(model.secondsRemaining(), 0);   // past the expiry, never below zero
    EXPECT_DOUBLE_EQ(model.progress(), 0);
    model.tick();
    EXPECT_EQ(model.phase(), SheetPhase::done);
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::expired);
    // Expiry changes the status of the request held; its other details stay for the sheet to show.
    EXPECT_EQ(model.challenge()->requester, "ana@acme.test");
    EXPECT_FALSE(model.ticking());
    EXPECT_EQ(changes.count(), 2);

    model.tick();   // outside ready a tick changes nothing
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ChallengeQueueTest, TheCountdownFollowsTheServerNotTheDevice)
{
    // The server runs 30 seconds ahead: its request has 40 seconds left by its own clock.
    test::FakeClock serverTime(clock.now().addSecs(30));
    test::FakeOrgServer aheadServer(serverTime);
    test::FakePushChallenges aheadRequests(aheadServer);
    // The second server needs a deployment of its own, since the envelope is matched by base URL.
    const Deployment ahead = enroll(false, aheadServer.baseUrl());
    Json challenge = pendingChallenge();
    // Expiry and seconds left describe the same moment on the server's clock, so the record does
    // not contradict itself.
    challenge["expiresAt"] = serverTime.now().addSecs(40).toString(Qt::ISODate).toStdString();
    challenge["secondsRemaining"] = 40;
    aheadRequests.add(QStringLiteral("c1"), QStringLiteral("token-c1"), challenge);
    PushEnvelope envelope = envelopeFor(QStringLiteral("c1"));
    envelope.baseUrl = ahead.baseUrl;
    runTask(model.present(envelope));

    // By the device clock the same expiry is 30 + 40 = 70 seconds away, so 40 shows that the
    // difference between the clocks is taken out.
    EXPECT_EQ(model.secondsRemaining(), 40);
}

TEST_F(ChallengeQueueTest, ProgressIsTheShareOfTheTimeToLiveLeft)
{
    const struct {
        const char *name;
        qint64 ttl;
        qint64 secondsLeft;
        double progress;
    } rows[] = {
        {"half", 60, 30, 0.5},
        {"no time to live", 0, 30, 0.0},
        {"more left than the time to live", 10, 30, 1.0},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Json challenge = pendingChallenge(row.secondsLeft);
        challenge["ttlSeconds"] = row.ttl;
        // A fresh id for each row, because a closed id is not opened a second time.
        openPushed(QStringLiteral("p%1").arg(++n), challenge);
        // 30 / 60 gives 0.5, a time to live of 0 gives 0 without a division, and 30 / 10 = 3 is
        // capped at 1.
        EXPECT_DOUBLE_EQ(model.progress(), row.progress);
        closeOpen();
    }
}

TEST_F(ChallengeQueueTest, APendingListItemOpensWithoutAFetch)
{
    openFromPendingList(deployment, QStringLiteral("c1"), 30);

    EXPECT_EQ(model.phase(), SheetPhase::ready);
    EXPECT_EQ(model.envelope()->deploymentId, deployment.id);
    // The list brings the details of the request but no fetch token; the fetch count of 0 below
    // shows that none was needed.
    EXPECT_EQ(model.envelope()->fetchToken, "");
    EXPECT_EQ(model.challenge()->ttlSeconds, 60);
    EXPECT_EQ(model.challenge()->requester, "ana@acme.test");
    EXPECT_EQ(model.secondsRemaining(), 30);
    EXPECT_DOUBLE_EQ(model.progress(), 0.5);
    EXPECT_TRUE(model.ticking());
    EXPECT_EQ(server.count(getChallengePath), 0);

    // The open request itself, or a closed one, is not taken again.
    ActivityItem again;
    // The id is enough to recognise the request within its deployment and organisation, so the
    // other fields keep their defaults.
    again.challengeId = QStringLiteral("c1");
    // Unlike a push, a list item is checked against the open request too, so this repeat does not
    // even join the queue.
    runTask(model.presentPending(deployment, orgId, again));
    EXPECT_EQ(model.queueLength(), 0);
    closeOpen();
    runTask(model.presentPending(deployment, orgId, again));
    EXPECT_FALSE(model.isActive());
}

TEST_F(ChallengeQueueTest, APendingListItemOfARemovedDeploymentIsDropped)
{
    ActivityItem item;
    item.challengeId = QStringLiteral("c1");
    Deployment gone = deployment;
    // The copy keeps the base URL of the enrolled deployment, so the item is dropped on the
    // deployment id alone.
    gone.id = QStringLiteral("no-such-deployment");
    runTask(model.presentPending(gone, orgId, item));
    EXPECT_FALSE(model.isActive());
}

TEST_F(ChallengeQueueTest, ResolvedElsewhereTurnsTheOpenRequestToItsOutcome)
{
    const struct {
        const char *name;
        const char *flow;
        std::optional<QString> status;
        ChallengeStatus shown;
    } rows[] = {
        {"approved", "ad", QStringLiteral("approved"), ChallengeStatus::approved},
        {"a status that names none", "ad", QStringLiteral("later"), ChallengeStatus::expired},
        {"no status", "ad", std::nullopt, ChallengeStatus::expired},
        {"the flow in another case", "AD", QStringLiteral("denied"), ChallengeStatus::denied},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = QStringLiteral("r%1").arg(++n);
        // Opened with the flow in small letters, while one row resolves it as "AD": flows match in
        // any case.
        openPushed(id, pendingChallenge(), QStringLiteral("ad"));
        model.dismissResolved(id, QString::fromLatin1(row.flow), orgId, row.status);
        EXPECT_EQ(model.phase(), SheetPhase::done);
        EXPECT_TRUE(model.resolvedElsewhere());
        // A readable status is shown as it came; "later" and a missing one both fall back to
        // expired.
        EXPECT_EQ(model.challenge()->status, row.shown);
        // Set to 0 although the request had time left, so that no countdown remains on a finished
        // sheet.
        EXPECT_EQ(model.challenge()->secondsRemaining, 0);
        EXPECT_FALSE(model.ticking());
        closeOpen();
    }
}

TEST_F(ChallengeQueueTest, ResolvedElsewhereMatchesIdFlowAndOrganisation)
{
    openPushed(QStringLiteral("c1"), pendingChallenge());
    // Id and flow match here, so the organisation alone keeps the request open.
    model.dismissResolved(QStringLiteral("c1"), QStringLiteral("push"), orgId + 1, QStringLiteral("approved"));
    EXPECT_EQ(model.phase(), SheetPhase::ready);   // another organisation's request of that id

    requests.add(QStringLiteral("c2"), QStringLiteral("token-c2"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));
    QSignalSpy changes(&model, &ChallengeModel::changed);
    // A queued request is taken out without ever being shown, with one signal for the changed
    // queue; c1 stays open.
    model.dismissResolved(QStringLiteral("c2"), QStringLiteral("PUSH"), orgId, QStringLiteral("approved"));
    EXPECT_EQ(model.queueLength(), 0);
    EXPECT_EQ(changes.count(), 1);

    // Neither open nor queued: only remembered, so a later push of it is ignored.
    model.dismissResolved(QStringLiteral("c9"), QStringLiteral("push"), orgId, std::nullopt);
    EXPECT_EQ(changes.count(), 1);
    closeOpen();
    // c9 is not registered with the fake. Had it been opened, the fetch would have failed and left
    // an active error sheet, so an inactive model proves it was ignored.
    runTask(model.present(envelopeFor(QStringLiteral("c9"))));
    EXPECT_FALSE(model.isActive());
}

TEST_F(ChallengeQueueTest, AFetchThatFinishesAfterItsRequestWasClosedChangesNothing)
{
    Json slow = pendingChallenge();
    // A requester of its own tells this late record from that of c2 at the end of the test.
    slow["requester"] = "slow@acme.test";
    requests.add(QStringLiteral("c1"), QStringLiteral("token-c1"), slow);
    // A held answer stays at the server until release, which keeps the fetch under way while the
    // request is closed.
    server.answerOnce(getChallengePath, ServerAnswer{.body = QByteArray::fromStdString(slow.dump()), .held = true});
    // Not run to its end here: the task is kept, as it can finish only after the release.
    auto first = model.present(envelopeFor(QStringLiteral("c1")));
    ASSERT_EQ(model.phase(), SheetPhase::fetching);
    // The request must have reached the server first, or release would find nothing to let go.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    requests.add(QStringLiteral("c2"), QStringLiteral("token-c2"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));

    // The close has to come before the release; the other way round the fetch might finish while
    // c1 is still open.
    closeOpen();
    server.release();
    runTask(std::move(first));
    ASSERT_TRUE(waitUntil([&] { return model.phase() == SheetPhase::ready; }));
    EXPECT_EQ(model.envelope()->challengeId, "c2");
    EXPECT_EQ(model.challenge()->requester, "ana@acme.test");
}

TEST_F(ChallengeQueueTest, AFetchThatFinishesAfterTheRequestWasResolvedElsewhereChangesNothing)
{
    requests.add(QStringLiteral("c1"), QStringLiteral("token-c1"), pendingChallenge());
    server.answerOnce(getChallengePath,
                      ServerAnswer{.body = QByteArray::fromStdString(pendingChallenge().dump()), .held = true});
    auto opening = model.present(envelopeFor(QStringLiteral("c1")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Resolved while still fetching, so the sheet turns to done before any record of the request
    // has arrived.
    model.dismissResolved(QStringLiteral("c1"), QStringLiteral("push"), orgId, QStringLiteral("approved"));
    // The late answer still says pending; taking it over would bring the sheet back to ready with
    // a running countdown.
    server.release();
    runTask(std::move(opening));

    EXPECT_EQ(model.phase(), SheetPhase::done);
    EXPECT_TRUE(model.resolvedElsewhere());
    EXPECT_FALSE(model.ticking());
}

TEST_F(ChallengeQueueTest, NoNotificationAfterDisposal)
{
    openPushed(QStringLiteral("c1"), pendingChallenge());
    QSignalSpy changes(&model, &ChallengeModel::changed);
    model.dispose();
    EXPECT_FALSE(model.ticking());
    // Calls after disposal are allowed and simply send no signal, both for the open request and
    // for one the model has not seen.
    closeOpen();
    model.dismissResolved(QStringLiteral("c2"), QStringLiteral("ad"), orgId, std::nullopt);
    EXPECT_EQ(changes.count(), 0);
}

TEST(ChallengeFailureText, EachFailureHasTheSheetsText)
{
    // Some failures pass their own message on, such as "already claimed" or "HTTP 502", others
    // have a fixed text. The type alone does not decide: a server failure reading "number matching
    // required" gets a text of its own, and so does a network failure flagged true.
    const struct {
        // Held by base class, so that one table can mix the types and describe has to tell them
        // apart itself.
        std::shared_ptr<ApiFailure> failure;
        QString text;
    } rows[] = {
        {std::make_shared<NetworkFailure>("TLS handshake failed: x", true),
         "Could not verify the server certificate."},
        {std::make_shared<NetworkFailure>("refused"), "Can't reach the server. If it's internal, check your VPN."},
        {std::make_shared<WrongNumberFailure>(), "The number didn't match, so the request was denied."},
        {std::make_shared<ConflictFailure>("already claimed"), "already claimed"},
        {std::make_shared<InviteFailure>("bad request"), "bad request"},
        {std::make_shared<DifferentPersonFailure>("x", QStringLiteral("ana@acme.test")),
         DifferentPersonFailure("x", QStringLiteral("ana@acme.test")).userMessage()},
        {std::make_shared<MaxDevicesFailure>(), "This account already has the maximum number of phones."},
        {std::make_shared<DeviceRevokedFailure>(), "This computer was signed out of this organization."},
        {std::make_shared<NotEnrolledFailure>(), "This device is no longer enrolled."},
        {std::make_shared<ChallengeExpiredFailure>("challenge expired"), "This request expired."},
        {std::make_shared<AlreadyResolvedFailure>("409"), "This request was already answered."},
        {std::make_shared<ServerFailure>("number matching required", 400),
         "This sign-in uses number matching. Approve it from its notification."},
        {std::make_shared<ServerFailure>("HTTP 502", 502), "HTTP 502"},
        {std::make_shared<UnauthorizedFailure>("unauthorized"),
         "The server rejected this response. It may have already been handled."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.failure->toString().toStdString());
        EXPECT_EQ(ChallengeModel::describe(*row.failure), row.text);
    }
}

} // namespace
} // namespace quillmar
