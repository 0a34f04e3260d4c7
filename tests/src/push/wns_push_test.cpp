/*
 * Runs WnsPush between a fake host, which grants channels and delivers pushes, and a scripted
 * server that receives the channel's address. start() readies the host, asks its status, creates a
 * channel and sends the address to the enrolled organisations; syncAll() sends again where needed,
 * and a timer renews the channel. What was sent is kept in storage as a JSON record with members
 * keyed by deployment and organisation, such as "d1|5". Pushes go the other way, from the host
 * through decodePayload to the handler that makePush() supplies. Replies of the host and server
 * have to be arranged before the call that uses them.
 */
#include "push/wns_push.h"

#include "api/api_failure.h"
#include "push/build_constants.h"
#include "push_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace quillmar {
namespace {

using engine::EncodableValue;
using test::FakeWnsHost;
using test::runTask;
using test::ServerAnswer;
using test::waitUntil;

const QString refreshPath = QStringLiteral("/api/v1/device/pushToken/refresh");
// The address the fake host grants unless a test sets another reply. The table of record cases
// repeats it as a literal, so both must change together.
const QString firstUri = QStringLiteral("https://push.example/channel/1");

class WnsPushTest : public test::PushFixture {
protected:
    // Both handlers just note their arguments in the fixture for later checks. They capture the
    // fixture, so the returned object must not outlive the test. Nothing is started here, which
    // leaves a test free to arrange the host first.
    std::unique_ptr<WnsPush> makePush()
    {
        return std::make_unique<WnsPush>(
            moduleEnd, registry, storage, clock,
            [this](PushPayload payload) -> QCoro::Task<> {
                payloads.push_back(std::move(payload));
                co_return;
            },
            [this](QString deploymentId, qint64 orgId) -> QCoro::Task<> {
                signedOut.push_back({deploymentId, orgId});
                co_return;
            });
    }

    // Parses the stored text anew at each call and gives an empty object when nothing is stored.
    // Indexing a missing key therefore yields null in a temporary copy and leaves the storage
    // alone.
    Json record() const
    {
        const QString text = storage.values.value(QStringLiteral("wns_sync_v1"));
        return text.isEmpty() ? Json::object() : Json::parse(text.toStdString());
    }

    void setRecord(const Json &value)
    {
        storage.values.insert(QStringLiteral("wns_sync_v1"), QString::fromStdString(value.dump()));
    }

    // Organisations the address was sent to, as "<org>" in order.
    QStringList sentTo() const
    {
        // Refused sends are listed too, and a repeated send appears twice. A "?" stands for a
        // request without the organisation header.
        QStringList orgs;
        for (const auto &request : server.received()) {
            if (request.path == refreshPath)
                orgs.append(QString::fromLatin1(request.header("X-Quillmar-Device-Org").value_or("?")));
        }
        return orgs;
    }

    FakeWnsHost host{hostEnd};
    std::vector<PushPayload> payloads;
    std::vector<std::pair<QString, qint64>> signedOut;
};

TEST(WnsPushDecode, KeepsTheMembersOfTheDataObjectOrTheWholeObjectAsTexts)
{
    // Texts stay as they are, other values become their JSON text (12 gives "12") and null members
    // are left out. When "data" is no object the outer object is used, so "data":"hello" survives
    // as an ordinary member while a null "data" disappears.
    const struct {
        const char *name;
        EncodableValue argument;
        std::optional<PushPayload> expected;
    } cases[] = {
        {"data object", R"({"type":"x","data":{"challenge_id":"c1","org_id":12,"urgent":true,"gone":null}})",
         PushPayload{{"challenge_id", "c1"}, {"org_id", "12"}, {"urgent", "true"}}},
        {"data text keeps the outer members", R"({"data":"hello","orgId":7,"fetchToken":"t"})",
         PushPayload{{"data", "hello"}, {"orgId", "7"}, {"fetchToken", "t"}}},
        {"numbers and nested values as JSON text", R"({"ratio":1.5,"list":[1,2],"neg":-3})",
         PushPayload{{"ratio", "1.5"}, {"list", "[1,2]"}, {"neg", "-3"}}},
        {"null data falls back to the whole object", R"({"data":null,"kind":"test"})", PushPayload{{"kind", "test"}}},
        {"not JSON", "challenge c1", std::nullopt},
        {"JSON but no object", "[1,2]", std::nullopt},
        {"empty text", "", std::nullopt},
        {"bytes, not text", EncodableValue(QByteArray(R"({"kind":"test"})")), std::nullopt},
        {"no argument", EncodableValue(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WnsPush::decodePayload(c.argument), c.expected);
    }
}

TEST_F(WnsPushTest, StartReadiesTheHostCreatesTheChannelAndSendsItsAddressToEveryOrganisation)
{
    const Deployment deployment = enroll(QStringLiteral("d1"), {5, 6});
    auto push = makePush();

    runTask(push->start());

    EXPECT_EQ(host.calls, QStringList({"ready", "status", "createChannel"}));
    ASSERT_EQ(host.remoteIds.size(), 1);
    const QString *remoteId = host.remoteIds.front().getIf<QString>();
    // getIf gives null when the id was not sent as text, and the next check dereferences it.
    ASSERT_TRUE(remoteId);
    // The id must have the form of a lower-case UUID without braces: groups of 8, 4, 4, 4 and 12
    // hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(*remoteId)
                    .hasMatch());
    EXPECT_EQ(push->channelUri(), firstUri);
    EXPECT_EQ(sentTo(), QStringList({"5", "6"}));
    EXPECT_EQ(server.last(refreshPath)->json(), Json({{"pushTransport", "wns"}, {"pushToken", firstUri.toStdString()}}));
    // The time is the fixture clock's start, written in UTC with milliseconds. Both organisations
    // share it because the clock doesn't move during the test.
    const Json sent = {{"uri", firstUri.toStdString()}, {"ok", true}, {"at", "2026-01-15T12:00:00.000Z"}};
    EXPECT_EQ(record(), Json({{"d1|5", sent}, {"d1|6", sent}}));

    ASSERT_TRUE(push->refreshTimer());
    EXPECT_TRUE(push->refreshTimer()->isActive());
    EXPECT_FALSE(push->refreshTimer()->isSingleShot());
    // Twelve hours in milliseconds, 43,200,000.
    EXPECT_EQ(push->refreshTimer()->interval(), 12 * 60 * 60 * 1000);
    Q_UNUSED(deployment);
}

TEST_F(WnsPushTest, WithoutPushOnThisComputerNoChannelNoTimerAndNoSync)
{
    enroll(QStringLiteral("d1"), {5});
    // Both passes use the same host, so its call list builds up. The first pass adds "ready" and
    // "status"; the second adds nothing, because the handler has been taken away.
    for (const bool hostServesChannel : {true, false}) {
        SCOPED_TRACE(hostServesChannel ? "status says unsupported" : "no host handler");
        host.supported = false;
        host.statusError = QStringLiteral("not_supported");
        if (!hostServesChannel)
            hostEnd.setMessageHandler(WnsPush::channelName, {});
        auto push = makePush();

        runTask(push->start());
        // With no address to send, even an explicit sync must stay silent, although an
        // organisation is enrolled.
        runTask(push->syncAll());

        EXPECT_FALSE(push->refreshTimer());
        EXPECT_FALSE(push->channelUri());
    }
    EXPECT_EQ(host.calls, QStringList({"ready", "status"}));
    EXPECT_EQ(server.count(refreshPath), 0);
}

TEST_F(WnsPushTest, AnErrorAnswerToStatusReachesTheCaller)
{
    // Unlike a host without push support, which ends the start quietly, an error answer is thrown
    // to the caller, and it comes before the timer is made.
    host.failure = {QStringLiteral("status"), engine::MethodError{QStringLiteral("boom"), QStringLiteral("broken"), {}}};
    auto push = makePush();

    EXPECT_THROW(runTask(push->start()), WnsChannelError);
    EXPECT_FALSE(push->refreshTimer());
}

TEST_F(WnsPushTest, AFailedChannelCreationChangesNothingButTheRenewalStillRuns)
{
    enroll(QStringLiteral("d1"), {5});
    // The queued reply serves the first request and channelReply the next. So start() meets an
    // error answer, and refreshChannel() a successful call whose content reports failure.
    host.channelReplies = {engine::MethodError{QStringLiteral("busy"), QStringLiteral("a channel request is already running"), {}}};
    host.channelReply = FakeWnsHost::channelFailure(QStringLiteral("channel_failed 0x80070005"));
    auto push = makePush();

    runTask(push->start());
    EXPECT_FALSE(push->channelUri());
    // The timer must exist despite the failure, since a later renewal is what can still obtain an
    // address.
    ASSERT_TRUE(push->refreshTimer());

    runTask(push->refreshChannel());   // "ok" false
    EXPECT_FALSE(push->channelUri());
    EXPECT_EQ(server.count(refreshPath), 0);
}

TEST_F(WnsPushTest, AChannelRequestTheHostDropsUnansweredDoesNotLeaveTheStartWaiting)
{
    host.holdChannelRequests = true;
    auto push = makePush();
    bool started = false;
    // Runs the start without blocking the test, which has to act while it is suspended. The lambda
    // must be a named variable: the coroutine reaches its captures through the lambda object, and
    // a temporary would be destroyed while it still waits.
    auto runStart = [&]() -> QCoro::Task<> {
        auto starting = push->start();
        co_await std::move(starting);
        started = true;
    };
    auto starting = runStart();
    ASSERT_TRUE(waitUntil([&] { return host.calls.contains(QStringLiteral("createChannel")); }));
    EXPECT_FALSE(started);

    // The start must finish as it does after a failed creation: no address, but a renewal timer.
    host.dropHeldChannelRequest();

    ASSERT_TRUE(waitUntil([&] { return started; }));
    EXPECT_FALSE(push->channelUri());
    EXPECT_TRUE(push->refreshTimer());
}

TEST_F(WnsPushTest, ARecordMemberDecidesWhetherTheAddressIsSentAgain)
{
    enroll(QStringLiteral("d1"), {5});
    // An accepted address is sent again only when it has changed, whatever its age: 600 minutes
    // old is left alone, while an older address from 1 minute ago is replaced. A refused one waits
    // ten minutes, so 5 minutes is too soon and 11 is due.
    const struct {
        const char *name;
        const char *uri;
        bool ok;
        qint64 minutesAgo;
        bool sent;
    } cases[] = {
        {"current address accepted", "https://push.example/channel/1", true, 600, false},
        {"older address accepted", "https://push.example/channel/0", true, 1, true},
        {"current address refused 5 minutes ago", "https://push.example/channel/1", false, 5, false},
        {"current address refused 11 minutes ago", "https://push.example/channel/1", false, 11, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.count(refreshPath);
        // The age is turned into a time on the fixture clock; with the clock at 12:00, 11 minutes
        // ago is stored as 11:49.
        setRecord({{"d1|5",
                    {{"uri", c.uri}, {"ok", c.ok}, {"at", json::timeToJson(clock.now().addSecs(-60 * c.minutesAgo))}}}});
        // A new client for each case can know of earlier sends only through the record just
        // written.
        auto push = makePush();
        runTask(push->start());
        EXPECT_EQ(server.count(refreshPath) - before, c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(record()["d1|5"]["uri"], firstUri.toStdString());
        }
    }
}

TEST_F(WnsPushTest, ARefusedSendIsRecordedAndRetriedOnlyAfterTenMinutes)
{
    enroll(QStringLiteral("d1"), {5});
    server.answerOnce(refreshPath, ServerAnswer::json(500, {{"error", "down"}}));
    auto push = makePush();
    runTask(push->start());
    EXPECT_EQ(record()["d1|5"]["ok"], false);

    // Nine minutes after the refusal is still inside the wait, so the count stays at the one
    // failed send.
    clock.advance(9 * 60 * 1000);
    runTask(push->syncAll());
    EXPECT_EQ(server.count(refreshPath), 1);

    // 9 + 2 = 11 minutes, past the limit. The new member carries the time of this attempt, 12:11,
    // and not that of the refusal.
    clock.advance(2 * 60 * 1000);
    runTask(push->syncAll());
    EXPECT_EQ(server.count(refreshPath), 2);
    EXPECT_EQ(record()["d1|5"]["ok"], true);
    EXPECT_EQ(record()["d1|5"]["at"], "2026-01-15T12:11:00.000Z");
}

TEST_F(WnsPushTest, OnlyActiveDeploymentsWithAKeyOtherThanTheDemonstrationServerAreSent)
{
    // Each deployment has its own organisation number, so the list of receivers shows which of the
    // four was sent to.
    enroll(QStringLiteral("revoked"), {1}, DeploymentStatus::revoked);
    enroll(QStringLiteral("demo"), {2}, DeploymentStatus::active, build::demoServerBaseUrl);
    Deployment keyless = enroll(QStringLiteral("keyless"), {3}, DeploymentStatus::active, otherSpellingOfServer());
    // The enrolment comes with a key, so it is removed afterwards. The callback gets the
    // deployment as const and returns a changed copy.
    runTask(registry.update(keyless.id, [](const Deployment &d) {
        Deployment copy = d;
        copy.apiKeyId.reset();
        return copy;
    }));
    enroll(QStringLiteral("active"), {4});
    auto push = makePush();

    runTask(push->start());

    EXPECT_EQ(sentTo(), QStringList({"4"}));
    // A deployment that is passed over must leave no member in the record either.
    EXPECT_EQ(record().size(), 1u);
}

TEST_F(WnsPushTest, AServerThatSignsThisComputerOutSignsThatOrganisationOutAndForgetsItsMember)
{
    enroll(QStringLiteral("d1"), {5, 6});
    // The reply depends on the organisation header: 5 is told that the device is revoked, 6 is
    // accepted. Both belong to one deployment, which shows that the sign-out stays with the
    // organisation concerned.
    server.handle(refreshPath, [](const test::ReceivedRequest &request) {
        return request.header("X-Quillmar-Device-Org") == "5" ? ServerAnswer::json(401, {{"error", "device_revoked"}})
                                                              : ServerAnswer::json(200, Json::object());
    });
    // The older address makes organisation 5 due for a send, and the member's presence proves that
    // it is removed and not merely never written.
    setRecord({{"d1|5", {{"uri", "https://push.example/channel/0"}, {"ok", true}, {"at", "2026-01-01T00:00:00.000Z"}}}});
    auto push = makePush();

    runTask(push->start());

    EXPECT_EQ(signedOut, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("d1"), 5}}));
    EXPECT_FALSE(record().contains("d1|5"));
    EXPECT_EQ(record()["d1|6"]["ok"], true);
}

TEST_F(WnsPushTest, ConflictsRecreateTheChannelOnlyOnceInTheClientsLife)
{
    enroll(QStringLiteral("d1"), {5});
    // Each send meets a conflict, so only the client's own limit can end the cycle of closing and
    // creating channels.
    server.answer(refreshPath, ServerAnswer::json(409, {{"error", "claimed"}}));
    host.channelReplies = {engine::MethodSuccess{FakeWnsHost::channel(firstUri)},
                           engine::MethodSuccess{FakeWnsHost::channel(QStringLiteral("https://push.example/channel/2"))}};
    auto push = makePush();

    runTask(push->start());
    EXPECT_EQ(host.calls, QStringList({"ready", "status", "createChannel", "closeChannel", "createChannel"}));
    EXPECT_EQ(push->channelUri(), QStringLiteral("https://push.example/channel/2"));

    runTask(push->syncAll());
    EXPECT_EQ(host.calls.count(QStringLiteral("closeChannel")), 1);
    EXPECT_EQ(host.calls.count(QStringLiteral("createChannel")), 2);
    // Two sends during the start, one for each channel, and one from this sync, which no longer
    // recreates anything. The third goes out without the clock moving, since a conflict leaves no
    // member and so no ten-minute wait.
    EXPECT_EQ(server.count(refreshPath), 3);
    EXPECT_FALSE(record().contains("d1|5"));
}

TEST_F(WnsPushTest, EachRenewalCreatesTheChannelAndSendsOnlyAChangedAddress)
{
    enroll(QStringLiteral("d1"), {5});
    auto push = makePush();
    runTask(push->start());
    ASSERT_EQ(server.count(refreshPath), 1);

    // Sets off the timer without waiting twelve hours. The renewal then runs by itself, so its
    // effects have to be waited for.
    fire(push->refreshTimer());   // the same address comes back
    ASSERT_TRUE(waitUntil([&] { return host.calls.count(QStringLiteral("createChannel")) == 2; }));
    // The host call being counted doesn't show that the renewal is over. This sync would send as
    // well if the record called for it.
    runTask(push->syncAll());
    EXPECT_EQ(server.count(refreshPath), 1);

    host.channelReply = FakeWnsHost::channel(QStringLiteral("https://push.example/channel/2"));
    fire(push->refreshTimer());
    ASSERT_TRUE(waitUntil([&] { return server.count(refreshPath) == 2; }));
    // The server counts the request before the client has handled the reply and stored it, so the
    // record needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return record()["d1|5"]["uri"] == "https://push.example/channel/2"; }));
}

TEST_F(WnsPushTest, OverlappingSyncsKeepEachOthersMembers)
{
    enroll(QStringLiteral("d1"), {5});
    auto push = makePush();
    runTask(push->start());
    // The start has already recorded the address as accepted; without removing that, the first
    // sync would have nothing to send and would not be held.
    storage.values.remove(QStringLiteral("wns_sync_v1"));

    // The first run waits on its server while a second deployment arrives and syncs.
    server.answerOnce(refreshPath, ServerAnswer{.held = true});
    bool firstDone = false;
    auto runFirst = [&]() -> QCoro::Task<> {
        auto syncing = push->syncAll();
        co_await std::move(syncing);
        firstDone = true;
    };
    auto first = runFirst();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    enroll(QStringLiteral("d2"), {7}, DeploymentStatus::active, otherSpellingOfServer());
    runTask(push->syncAll());
    EXPECT_FALSE(firstDone);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));

    // The first run writes last. It must add its member to the record as it stands then; writing
    // back a copy read before the wait would lose "d2|7".
    EXPECT_TRUE(record().contains("d1|5"));
    EXPECT_TRUE(record().contains("d2|7"));
}

TEST_F(WnsPushTest, ForgetDropsOnlyTheMembersOfThatDeployment)
{
    // The id "d10" begins with "d1", so matching has to include the separator: "d1|" takes "d1|5"
    // and "d1|6" but not "d10|5".
    setRecord({{"d1|5", {{"ok", true}}}, {"d10|5", {{"ok", true}}}, {"d1|6", {{"ok", false}}}});
    auto push = makePush();

    runTask(push->forget(QStringLiteral("d1")));

    EXPECT_EQ(record(), Json({{"d10|5", {{"ok", true}}}}));
}

TEST_F(WnsPushTest, PushesHeldBeforeReadyArriveInOrderAndUnreadableOnesAreDropped)
{
    // Sent before the client exists, so the host has to keep them until it is told "ready". The
    // middle one is bytes, which decodePayload rejects.
    host.push(R"({"data":{"type":"first"}})");
    host.push(QByteArray(R"({"type":"bytes"})"));
    host.push(R"({"type":"second"})");
    auto push = makePush();

    runTask(push->start());
    // The host also gets an answer for the dropped push. Waiting for three answers thus proves
    // that the unreadable one was dealt with before two payloads are counted.
    ASSERT_TRUE(waitUntil([&] { return host.pushesAnswered == 3; }));

    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0].value(QStringLiteral("type")), QStringLiteral("first"));
    EXPECT_EQ(payloads[1].value(QStringLiteral("type")), QStringLiteral("second"));
}

TEST_F(WnsPushTest, AfterDisposalNoPayloadIsHandledAndNoRenewalRuns)
{
    auto push = makePush();
    runTask(push->start());
    push->dispose();

    host.push(R"({"type":"late"})");
    // A push after disposal is still answered, which gives the test a moment at which an empty
    // payload list means something.
    ASSERT_TRUE(waitUntil([&] { return host.pushesAnswered == 1; }));

    EXPECT_TRUE(payloads.empty());
    EXPECT_FALSE(push->refreshTimer());
}

} // namespace
} // namespace quillmar
