/*
 * Drives a PushChannel from the module's side of a paired messenger, with the push layer running
 * over a fake runtime. Pushes and channel results from the runtime reach the channel as Qt events
 * sent to a window object, and "onPush" calls and replies travel back over the messenger. Delivery
 * depends on the event loop, so a test waits with runTask or waitUntil, or runs processEvents,
 * before it checks what arrived. Faults and launch data are set on the fake before the push layer
 * starts.
 */
#include "fake_push_runtime.h"
#include "support/run_task.h"

#include "private_messages.h"
#include "push_channel.h"

#include <gtest/gtest.h>

#include <QThread>

#include <thread>

using namespace quillmar::host;
using namespace quillmar::test;
using namespace quillmar::engine;

namespace {

const QString kRemoteId = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");

// Stands in for the window: hands the two push messages to the channel, if it still exists.
class MessageTarget : public QObject {
public:
    // Owned here so that a test can destroy the channel while the window lives on; events that
    // arrive later find null and are dropped.
    std::unique_ptr<PushChannel> channel;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == kPushMessage) {
            // The event belongs to Qt and dies after this call, so its item is moved out rather
            // than referenced. The cast relies on this event type being used for PushMessage
            // alone.
            if (channel)
                channel->DeliverPush(std::move(static_cast<PushMessage *>(event)->item));
            return true;
        }
        if (event->type() == kChannelResultMessage) {
            if (channel)
                channel->AnswerChannelRequest(static_cast<ChannelResultMessage *>(event)->item);
            return true;
        }
        return QObject::event(event);
    }
};

QString textOf(const EncodableValue *value)
{
    // A null pointer and a value of another type both give the marker, so a missing map key fails
    // a comparison instead of crashing, and stays distinct from an empty text.
    const auto *text = value ? value->getIf<QString>() : nullptr;
    return text ? *text : QStringLiteral("<none>");
}

// Member order matters: the log comes before the fakes built on it, and the window comes after the
// push layer and the messengers, so the channel it owns is destroyed before the objects it was
// given.
struct PushChannelTest : ::testing::Test {
    CallLog log;
    FakeBootstrapper bootstrapper{log};
    FakePackageIdentity package;
    std::shared_ptr<FakePushRuntime> runtime = std::make_shared<FakePushRuntime>(log);
    wns::PushLayer push{bootstrapper, package, runtime};

    BinaryMessenger hostEnd;
    BinaryMessenger moduleEnd;
    MethodChannel module{moduleEnd, QStringLiteral("quillmar/wns")};
    std::vector<QString> received;   // "onPush" arguments and replies, in arrival order
    MessageTarget window;
    std::shared_ptr<WindowHandle> handle = std::make_shared<WindowHandle>(window);
    int broughtToFront = 0;

    PushChannelTest()
    {
        BinaryMessenger::pair(hostEnd, moduleEnd);
        module.setMethodCallHandler([this](const MethodCall &call, const MethodResult &result) {
            // Other methods also get a success reply but leave no entry, so the list holds
            // payloads and whatever a test adds itself.
            if (call.method == QLatin1String("onPush"))
                received.push_back(textOf(&call.arguments));
            result.success();
        });
    }

    // Kept out of the constructor so that a test can arrange the fakes first. Pass false when the
    // test has already called Initialize, including when that start failed.
    void setUp(bool initialise = true)
    {
        if (initialise) {
            EXPECT_TRUE(push.Initialize());
        }
        window.channel = std::make_unique<PushChannel>(hostEnd, push, handle, [this] { ++broughtToFront; });
    }

    MethodResponse call(const QString &method, EncodableValue arguments = {})
    {
        // Waits for the reply, so it does not suit a request that a later step of the same test
        // must complete; startCreateChannel serves those.
        return runTask(module.call(method, std::move(arguments)));
    }

    // Calls "createChannel" without waiting; the reply lands in the returned slot.
    std::shared_ptr<std::optional<MethodResponse>> startCreateChannel(EncodableValue arguments)
    {
        // The callback shares ownership of the slot, so a late reply still has somewhere to land.
        // An empty slot means no reply yet.
        auto reply = std::make_shared<std::optional<MethodResponse>>();
        module.invokeMethod(QStringLiteral("createChannel"), std::move(arguments),
                            [reply](MethodResponse response) { *reply = std::move(response); });
        return reply;
    }

    static EncodableValue remoteId(EncodableValue value) { return EncodableMap{{QStringLiteral("remoteId"), value}}; }
};

EncodableValue successOf(const MethodResponse &response)
{
    const auto *success = std::get_if<MethodSuccess>(&response);
    // The recorded failure matters even where the fallback value equals the expected one, as with
    // "bringToFront", whose success carries an empty value.
    EXPECT_TRUE(success) << "not a success reply";
    return success ? success->value : EncodableValue();
}

TEST_F(PushChannelTest, StatusReportsThePushLayer)
{
    setUp();
    runtime->receive("one");
    // "received" is already 1 although the module never sent "ready": the count rises on arrival,
    // not on delivery.
    const EncodableValue expected = EncodableMap{
        {QStringLiteral("supported"), true},
        {QStringLiteral("error"), QString()},
        {QStringLiteral("received"), std::int64_t(1)},
        {QStringLiteral("packaged"), false},
        {QStringLiteral("runtimeDeployment"), QString()},
    };
    EXPECT_EQ(successOf(call(QStringLiteral("status"))), expected);
}

TEST_F(PushChannelTest, StatusAfterAFailedStartGivesItsReason)
{
    runtime->supported = false;
    EXPECT_FALSE(push.Initialize());
    setUp(false);
    const auto status = successOf(call(QStringLiteral("status")));
    EXPECT_EQ(*status.find(QStringLiteral("supported")), EncodableValue(false));
    EXPECT_EQ(textOf(status.find(QStringLiteral("error"))), QStringLiteral("not_supported"));
}

TEST_F(PushChannelTest, ReadyDeliversEveryHeldPayloadOldestFirstBeforeItReplies)
{
    // Payloads come by three routes: the launch payload, a push from before the channel exists,
    // and two pushes that arrive while the channel waits for "ready".
    runtime->activation = wns::kActivationKindPush;
    runtime->launchPayload = "launch";
    ASSERT_TRUE(push.Initialize());
    runtime->receive("before the window");
    setUp(false);
    runtime->receive("first");
    runtime->receive("second");
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());

    bool replied = false;
    module.invokeMethod(QStringLiteral("ready"), {}, [&](MethodResponse response) {
        EXPECT_TRUE(std::holds_alternative<MethodSuccess>(response));
        // The marker goes into the same list as the payloads, so one comparison proves both their
        // order and that the reply comes last.
        received.push_back(QStringLiteral("<ready>"));
        replied = true;
    });
    ASSERT_TRUE(waitUntil([&] { return replied; }));
    EXPECT_EQ(received, (std::vector<QString>{QStringLiteral("launch"), QStringLiteral("before the window"),
                                              QStringLiteral("first"), QStringLiteral("second"),
                                              QStringLiteral("<ready>")}));

    // Joining only ensures that the push was handed over; its delivery still needs the event loop
    // on the test thread. Five entries exist by now, so this one makes six.
    std::thread([&] { runtime->receive("after ready"); }).join();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 6; }));
    EXPECT_EQ(received.back(), QStringLiteral("after ready"));

    call(QStringLiteral("ready"));   // a second "ready" has nothing new to deliver
    EXPECT_EQ(received.size(), 6u);
}

TEST_F(PushChannelTest, PayloadsHeldForAModuleThatNeverComesAreBounded)
{
    setUp();
    // The payloads run from "0" to "100". Holding a hundred drops "0" and leaves "1" to "100".
    const int pushes = 101;   // one more than the hundred held
    for (int i = 0; i < pushes; ++i)
        runtime->receive(std::to_string(i));
    // Lets the queued pushes reach the channel before "ready", so the limit applies while they are
    // held.
    QCoreApplication::processEvents();

    call(QStringLiteral("ready"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 100; }));
    EXPECT_EQ(received.front(), QStringLiteral("1"));   // the oldest gave way
    EXPECT_EQ(received.back(), QString::number(pushes - 1));
}

TEST_F(PushChannelTest, CreateChannelWithoutAUsableRemoteIdIsRefusedEvenWhileOneRuns)
{
    setUp();
    // Left unanswered on purpose: the cases below must get "bad_args" and not "busy", which shows
    // that the arguments are checked first.
    const auto running = startCreateChannel(remoteId(kRemoteId));
    ASSERT_TRUE(waitUntil([&] { return runtime->channelRequests() == 1; }));

    const struct {
        const char *name;
        EncodableValue arguments;
    } cases[] = {
        {"no arguments", {}},
        {"not a map", kRemoteId},
        {"missing", EncodableMap{{QStringLiteral("remote"), kRemoteId}}},
        {"not a text", remoteId(std::int64_t(7))},
        {"empty", remoteId(QString())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = call(QStringLiteral("createChannel"), c.arguments);
        const auto *error = std::get_if<MethodError>(&response);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, QStringLiteral("bad_args"));
        EXPECT_EQ(error->message, QStringLiteral("remoteId is required"));
    }
    // Still the one request from above, so no refused call reached the runtime.
    EXPECT_EQ(runtime->channelRequests(), 1u);
}

TEST_F(PushChannelTest, OneChannelRequestRunsAtATimeAndItsResultArrivesFromAnotherThread)
{
    setUp();
    const auto first = startCreateChannel(remoteId(kRemoteId));
    // Wait until the runtime holds the first request; only then is the next call certain to meet a
    // running one.
    ASSERT_TRUE(waitUntil([&] { return runtime->channelRequests() == 1; }));

    const auto busy = call(QStringLiteral("createChannel"), remoteId(kRemoteId));
    ASSERT_TRUE(std::holds_alternative<MethodError>(busy));
    EXPECT_EQ(std::get<MethodError>(busy).code, QStringLiteral("busy"));
    EXPECT_EQ(std::get<MethodError>(busy).message, QStringLiteral("a channel request is already running"));

    std::thread([&] { runtime->completeChannelRequest(0, FakeChannelOperation()); }).join();
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    const EncodableValue expected = EncodableMap{
        {QStringLiteral("ok"), true},
        {QStringLiteral("uri"), QStringLiteral("https://push.example/channel/1")},
        {QStringLiteral("expiresAt"), std::int64_t(1893456000000)},
    };
    EXPECT_EQ(successOf(**first), expected);

    // The runtime seeing a second request proves that the first result ended the busy state. This
    // one is never completed, so the channel closed below is the first, and the second close finds
    // none.
    const auto next = startCreateChannel(remoteId(kRemoteId));
    EXPECT_TRUE(waitUntil([&] { return runtime->channelRequests() == 2; }));
    EXPECT_EQ(successOf(call(QStringLiteral("closeChannel"))), EncodableValue(true));
    EXPECT_EQ(successOf(call(QStringLiteral("closeChannel"))), EncodableValue(false));
}

TEST_F(PushChannelTest, AFailureFoundAtOnceIsAnsweredAsAChannelMap)
{
    // The failed start makes the layer answer inside the call. The module still gets a success
    // reply, with "ok" false and the reason, rather than a method error.
    runtime->registerFailure = runtimeFailure(0x80070490);
    EXPECT_FALSE(push.Initialize());
    setUp(false);
    const EncodableValue expected = EncodableMap{
        {QStringLiteral("ok"), false},
        {QStringLiteral("error"), QStringLiteral("register_failed 0x80070490")},
    };
    EXPECT_EQ(successOf(call(QStringLiteral("createChannel"), remoteId(kRemoteId))), expected);
}

TEST_F(PushChannelTest, AResultThatCannotReachTheWindowFailsItsRequestInsteadOfBlockingTheNext)
{
    setUp();
    const auto first = startCreateChannel(remoteId(kRemoteId));
    ASSERT_TRUE(waitUntil([&] { return runtime->channelRequests() == 1; }));
    // Only the handle closes; the channel stays alive, so this is a lost result and not a
    // destroyed channel.
    handle->close();
    std::thread([&] { runtime->completeChannelRequest(0, FakeChannelOperation()); }).join();

    const auto second = startCreateChannel(remoteId(kRemoteId));
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    // The runtime's operation succeeded, so there is no status to append and the text is the bare
    // "channel_failed".
    const EncodableValue failed = EncodableMap{
        {QStringLiteral("ok"), false},
        {QStringLiteral("error"), QStringLiteral("channel_failed")},
    };
    EXPECT_EQ(successOf(**first), failed);
    EXPECT_TRUE(waitUntil([&] { return runtime->channelRequests() == 2; }));
    // The second request has not been completed, so an answer here would mean that it had received
    // the first one's result.
    EXPECT_FALSE(second->has_value());
}

TEST_F(PushChannelTest, ALateResultIsDroppedOnceTheChannelIsGone)
{
    setUp();
    const auto pending = startCreateChannel(remoteId(kRemoteId));
    ASSERT_TRUE(waitUntil([&] { return runtime->channelRequests() == 1; }));

    window.channel.reset();   // the window goes: the held answer is released unanswered
    std::thread([&] { runtime->completeChannelRequest(0, FakeChannelOperation()); }).join();
    runtime->receive("after the channel");
    QCoreApplication::processEvents();
    // Handling events in the first pass may post more; the second pass gives those a chance to
    // arrive before the checks for silence.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending->has_value());
    EXPECT_TRUE(received.empty());
    // With the channel gone nothing handles calls on the host end, yet the caller still gets a
    // reply of its own kind instead of waiting forever.
    EXPECT_TRUE(std::holds_alternative<ChannelNotRegistered>(call(QStringLiteral("status"))));
}

TEST_F(PushChannelTest, BringToFrontAndUnknownMethods)
{
    setUp();
    EXPECT_EQ(successOf(call(QStringLiteral("bringToFront"))), EncodableValue());
    EXPECT_EQ(broughtToFront, 1);
    // An unknown name has its own reply type, so the module can tell it from a known method that
    // failed.
    EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(call(QStringLiteral("subscribe"))));
}

} // namespace
