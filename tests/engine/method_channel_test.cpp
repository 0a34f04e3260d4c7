/*
 * Sends method calls through MethodChannel over a BinaryMessenger and checks what comes back: a
 * success, an error, "not implemented", or "not registered" when nobody answers. One channel
 * usually plays the host and sets the call handler, while another with the same name calls it, by
 * call() as a coroutine or by invokeMethod() with a callback. Answers reach the caller only when
 * the event loop turns, so the tests hold a MethodResult back, drop it or use it on a worker
 * thread, then turn the loop and see where and how often the caller hears of it.
 */
#include "engine/method_channel.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <vector>

using namespace quillmar::engine;
using quillmar::test::runTask;
using quillmar::test::waitUntil;

namespace {

// The name is what leads a call to its handler, so the two channels of a test have to share it.
const QString kChannel = QStringLiteral("quillmar/test");

// Answers "echo" with its arguments, "fail" with an error, and nothing else.
void serveEcho(MethodChannel &channel)
{
    // The three branches cover the three ways a handler can answer. "echo" hands the arguments
    // back unchanged, so a payload that returns equal has passed the codec in both directions.
    channel.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        if (call.method == QStringLiteral("echo"))
            result.success(call.arguments);
        else if (call.method == QStringLiteral("fail"))
            result.error(QStringLiteral("bad_args"), QStringLiteral("alias is required"));
        else
            result.notImplemented();
    });
}

} // namespace

TEST(MethodChannel, AnswersEachCallWithSuccessErrorOrNotImplementedInBothDirections)
{
    BinaryMessenger hostEnd;
    BinaryMessenger moduleEnd;
    // Joins the two ends, so that a call sent at one is served by the handler set at the other.
    // With a single messenger both channels would share one handler per name.
    BinaryMessenger::pair(hostEnd, moduleEnd);
    MethodChannel hostSide(hostEnd, kChannel);
    MethodChannel moduleSide(moduleEnd, kChannel);
    serveEcho(hostSide);

    // A negative number nested in a map, so the comparison covers the container as well as the
    // value within it.
    const EncodableValue payload = EncodableMap{{QStringLiteral("n"), std::int64_t(-5)}};
    const auto success = runTask(moduleSide.call(QStringLiteral("echo"), payload));
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(success));
    EXPECT_EQ(std::get<MethodSuccess>(success).value, payload);

    const auto error = runTask(moduleSide.call(QStringLiteral("fail")));
    ASSERT_TRUE(std::holds_alternative<MethodError>(error));
    EXPECT_EQ(std::get<MethodError>(error).code, QStringLiteral("bad_args"));

    EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(runTask(moduleSide.call(QStringLiteral("other")))));

    // Both ends serve the same channel name: the module's handler does not replace the host's.
    moduleSide.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        result.success(QStringLiteral("module got ") + call.method);
    });
    // The same pair used the other way round: the host calls and the module's handler answers.
    const auto back = runTask(hostSide.call(QStringLiteral("onPush")));
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(back));
    EXPECT_EQ(std::get<MethodSuccess>(back).value, EncodableValue(QStringLiteral("module got onPush")));
    EXPECT_TRUE(std::holds_alternative<MethodSuccess>(runTask(moduleSide.call(QStringLiteral("echo")))));
}

TEST(MethodChannel, ACallWithoutHandlerIsToldApartFromNotImplemented)
{
    BinaryMessenger messenger;
    MethodChannel caller(messenger, kChannel);
    // No handler is set for the name, which gives ChannelNotRegistered. A handler that does not
    // know the method gives MethodNotImplemented, so a caller can tell a missing host from a
    // missing method.
    EXPECT_TRUE(std::holds_alternative<ChannelNotRegistered>(runTask(caller.call(QStringLiteral("ensure")))));
}

TEST(MethodChannel, RepliesArriveLaterOnTheEventLoopAndOnlyOnce)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    host.setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
        // Only the first use of a result counts: the caller has to get 1, while the 2 and the late
        // error are ignored.
        result.success(std::int32_t(1));
        result.success(std::int32_t(2));
        result.error(QStringLiteral("late"), QString());
    });

    int responses = 0;
    EncodableValue value;
    module.invokeMethod(QStringLiteral("x"), {}, [&](MethodResponse response) {
        ++responses;
        value = std::get<MethodSuccess>(response).value;
    });
    EXPECT_EQ(responses, 0);   // never inside the call
    ASSERT_TRUE(waitUntil([&] { return responses > 0; }));
    // Turns the loop once more, so that a second delivery would show up before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(responses, 1);
    EXPECT_EQ(value, EncodableValue(std::int32_t(1)));
}

TEST(MethodChannel, AnAnswerFromAWorkerThreadIsDeliveredOnTheCallersThread)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    std::unique_ptr<QThread> worker;
    host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
        // The result is captured by copy, because the thread uses it after the handler has
        // returned.
        worker.reset(QThread::create([result] { result.success(true); }));
        worker->start();
    });

    QThread *deliveredOn = nullptr;
    module.invokeMethod(QStringLiteral("x"), {}, [&](MethodResponse) { deliveredOn = QThread::currentThread(); });
    ASSERT_TRUE(waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    // The answer can arrive while the thread is still ending, and a QThread must not be destroyed
    // while it runs.
    worker->wait();
}

TEST(MethodChannel, AReplyToACallerThatIsGoneIsDropped)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    std::optional<MethodResult> held;
    // Keeping a copy leaves the call open after the handler returns, so the test decides when it
    // is answered.
    host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) { held = result; });

    bool delivered = false;
    auto caller = std::make_unique<QObject>();
    // The last argument ties the delivery to the life of that object.
    module.invokeMethod(QStringLiteral("x"), {}, [&](MethodResponse) { delivered = true; }, caller.get());
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));

    // The order matters: the caller has to be gone before the answer is given.
    caller.reset();
    held->success(true);
    // A delivery would come through the event loop, so the loop is turned before its absence is
    // taken as proof.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(MethodChannel, MalformedBytesOnEitherSideBecomeErrors)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    serveEcho(host);

    // The outer optional tells whether a reply came at all, the inner one whether it carried
    // bytes.
    std::optional<std::optional<QByteArray>> reply;
    // Sent straight through the messenger, since call() would encode a well-formed call and never
    // reach the handler's decoding failure.
    messenger.send(kChannel, QByteArray::fromHex("0703"), [&](std::optional<QByteArray> bytes) { reply = bytes; });
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->has_value());
    const auto decoded = StandardMethodCodec::decodeEnvelope(**reply);
    ASSERT_TRUE(std::holds_alternative<MethodError>(decoded));
    EXPECT_EQ(std::get<MethodError>(decoded).code, QStringLiteral("malformed_call"));

    // Takes the host's place under the same name and answers with raw bytes, so this time it is
    // the caller that cannot decode what it gets.
    messenger.setMessageHandler(kChannel, [](const QByteArray &, BinaryReply answer) { answer(QByteArray("\x05", 1)); });
    MethodChannel module(messenger, kChannel);
    const auto response = runTask(module.call(QStringLiteral("x")));
    ASSERT_TRUE(std::holds_alternative<MethodError>(response));
    EXPECT_EQ(std::get<MethodError>(response).code, QStringLiteral("malformed_reply"));
}

TEST(MethodChannel, ACallWhoseAnswerIsDroppedEndsLaterOnTheCallersThread)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    std::optional<MethodResult> held;
    host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) { held = result; });

    const struct {
        const char *name;
        bool onWorker;
    } cases[] = {{"dropped on the UI thread", false}, {"dropped on a worker thread", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        held.reset();
        std::optional<MethodResponse> response;
        QThread *resumedOn = nullptr;
        // A coroutine lambda reaches its captures through the lambda object, so `caller` must
        // outlive the suspended frame. It stays in scope until the round has seen its answer.
        auto caller = [&]() -> QCoro::Task<> {
            auto call = module.call(QStringLiteral("ensure"));
            response = co_await std::move(call);
            resumedOn = QThread::currentThread();
        };
        auto task = caller();
        ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));

        if (c.onWorker) {
            // Letting go of the held result without using it is what ends the call. The wait makes
            // sure this has happened before the checks, and it does not turn this thread's event
            // loop.
            const std::unique_ptr<QThread> worker(QThread::create([&held] { held.reset(); }));
            worker->start();
            worker->wait();
        } else {
            held.reset();
        }
        EXPECT_FALSE(response.has_value());   // never inside the code that let the answer go
        ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
        // A dropped answer looks to the caller just like a channel without a handler.
        EXPECT_TRUE(std::holds_alternative<ChannelNotRegistered>(*response));
        // The caller resumes on its own thread even when the worker was the one to let the result
        // go.
        EXPECT_EQ(resumedOn, QThread::currentThread());
    }
}

TEST(MethodChannel, AnAnswerDroppedByAWorkerOnceTheMessengerIsGoneResumesNothing)
{
    // Held by pointers so that the test can destroy the channels and the messenger while the call
    // is still open.
    auto messenger = std::make_unique<BinaryMessenger>();
    auto host = std::make_unique<MethodChannel>(*messenger, kChannel);
    auto module = std::make_unique<MethodChannel>(*messenger, kChannel);
    std::optional<MethodResult> held;
    host->setMethodCallHandler([&](const MethodCall &, const MethodResult &result) { held = result; });

    bool resumed = false;
    auto caller = [&]() -> QCoro::Task<> {
        auto call = module->call(QStringLiteral("sign"));
        co_await std::move(call);
        resumed = true;
    };
    // The frame stays suspended for good; kept reachable so that it is not taken for a leak.
    static auto *const suspendedForGood = new std::vector<QCoro::Task<>>;
    suspendedForGood->push_back(caller());
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));

    // The channels go before the messenger they were built on. The held result outlives all three,
    // so dropping it on the worker must not depend on them.
    module.reset();
    host.reset();
    messenger.reset();
    const std::unique_ptr<QThread> worker(QThread::create([&] { held.reset(); }));
    worker->start();
    worker->wait();
    // A resumption posted to this thread would run here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

TEST(MethodChannel, AResponseHandlerThatThrowsIsNotAnsweredTwice)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    serveEcho(host);

    int responses = 0;
    module.invokeMethod(QStringLiteral("echo"), {}, [&](MethodResponse) {
        ++responses;
        // Thrown after the answer has been counted. If the channel took this for a failure to
        // decode the reply, it would call the handler again with an error and the count would be
        // 2.
        throw CodecError("the handler's own decoding failed");
    });
    // Posted events are sent directly: unlike the native event loop, this passes exceptions on.
    for (int round = 0; round < 5; ++round) {
        // The exception leaves sendPostedEvents() early, so the further rounds send what is still
        // queued, a second delivery included if there were one.
        try {
            QCoreApplication::sendPostedEvents();
        } catch (const CodecError &) {
        }
    }
    EXPECT_EQ(responses, 1);
}
