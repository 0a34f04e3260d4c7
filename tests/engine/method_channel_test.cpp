#include "engine/method_channel.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>

using namespace quillmar::engine;
using quillmar::test::runTask;
using quillmar::test::waitUntil;

namespace {

const QString kChannel = QStringLiteral("quillmar/test");

// Answers "echo" with its arguments, "fail" with an error, and nothing else.
void serveEcho(MethodChannel &channel)
{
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
    BinaryMessenger::pair(hostEnd, moduleEnd);
    MethodChannel hostSide(hostEnd, kChannel);
    MethodChannel moduleSide(moduleEnd, kChannel);
    serveEcho(hostSide);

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
    const auto back = runTask(hostSide.call(QStringLiteral("onPush")));
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(back));
    EXPECT_EQ(std::get<MethodSuccess>(back).value, EncodableValue(QStringLiteral("module got onPush")));
    EXPECT_TRUE(std::holds_alternative<MethodSuccess>(runTask(moduleSide.call(QStringLiteral("echo")))));
}

TEST(MethodChannel, ACallWithoutHandlerIsToldApartFromNotImplemented)
{
    BinaryMessenger messenger;
    MethodChannel caller(messenger, kChannel);
    EXPECT_TRUE(std::holds_alternative<ChannelNotRegistered>(runTask(caller.call(QStringLiteral("ensure")))));
}

TEST(MethodChannel, RepliesArriveLaterOnTheEventLoopAndOnlyOnce)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    host.setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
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
        worker.reset(QThread::create([result] { result.success(true); }));
        worker->start();
    });

    QThread *deliveredOn = nullptr;
    module.invokeMethod(QStringLiteral("x"), {}, [&](MethodResponse) { deliveredOn = QThread::currentThread(); });
    ASSERT_TRUE(waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    worker->wait();
}

TEST(MethodChannel, AReplyToACallerThatIsGoneIsDropped)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    MethodChannel module(messenger, kChannel);
    std::optional<MethodResult> held;
    host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) { held = result; });

    bool delivered = false;
    auto caller = std::make_unique<QObject>();
    module.invokeMethod(QStringLiteral("x"), {}, [&](MethodResponse) { delivered = true; }, caller.get());
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));

    caller.reset();
    held->success(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(MethodChannel, MalformedBytesOnEitherSideBecomeErrors)
{
    BinaryMessenger messenger;
    MethodChannel host(messenger, kChannel);
    serveEcho(host);

    std::optional<std::optional<QByteArray>> reply;
    messenger.send(kChannel, QByteArray::fromHex("0703"), [&](std::optional<QByteArray> bytes) { reply = bytes; });
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->has_value());
    const auto decoded = StandardMethodCodec::decodeEnvelope(**reply);
    ASSERT_TRUE(std::holds_alternative<MethodError>(decoded));
    EXPECT_EQ(std::get<MethodError>(decoded).code, QStringLiteral("malformed_call"));

    messenger.setMessageHandler(kChannel, [](const QByteArray &, BinaryReply answer) { answer(QByteArray("\x05", 1)); });
    MethodChannel module(messenger, kChannel);
    const auto response = runTask(module.call(QStringLiteral("x")));
    ASSERT_TRUE(std::holds_alternative<MethodError>(response));
    EXPECT_EQ(std::get<MethodError>(response).code, QStringLiteral("malformed_reply"));
}
