/*
 * Tests the push layer directly over a fake bootstrapper, package identity and runtime, with no
 * window or messenger between. A case arranges the fakes, calls Initialize, then completes channel
 * requests or receives pushes by hand and reads the answers. The fake runs its callbacks before
 * the triggering call returns, so most checks need no waiting; the runtime deployment check runs
 * in the background and is polled. Channel requests are answered through slots that stay valid
 * after the request returns.
 */
#include "fake_push_runtime.h"
#include "support/run_task.h"

#include "wns/push_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace quillmar::host;
using namespace quillmar::test;

namespace {

constexpr char kRemoteId[] = "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";

// The layer over fakes of its seams, with the channel results it handed out.
struct Harness {
    CallLog log;
    FakeBootstrapper bootstrapper{log};
    FakePackageIdentity package;
    std::shared_ptr<FakePushRuntime> runtime = std::make_shared<FakePushRuntime>(log);
    wns::PushLayer push{bootstrapper, package, runtime};

    // The result the callback received; fails the test when it was called more than once.
    std::optional<wns::ChannelResult> createChannel(const std::string &remoteId)
    {
        auto received = std::make_shared<std::optional<wns::ChannelResult>>();
        push.CreateChannel(remoteId, [received](wns::ChannelResult result) {
            EXPECT_FALSE(received->has_value()) << "the callback ran twice";
            *received = std::move(result);
        });
        results.push_back(received);
        // Returns a copy of the slot as it is now: filled when the layer answered at once, empty
        // when the runtime still has to complete the request. A later answer shows up only in the
        // stored slot.
        return *received;
    }

    // One slot for each createChannel call, in call order, so results[0] belongs to the first
    // request.
    std::vector<std::shared_ptr<std::optional<wns::ChannelResult>>> results;
};

// The harness is a plain struct so that table tests can build a fresh one for each row, while
// single tests inherit it.
struct PushLayerTest : ::testing::Test, Harness {};

TEST_F(PushLayerTest, AFailedStartKeepsItsReasonAndEveryChannelRequestAnswersWithIt)
{
    // The expected text is a reason, followed by the status in eight upper-case hexadecimal digits
    // when there is one: 0x80070490 gives "register_failed 0x80070490", a failure without status
    // just "register_failed". A failing support query shares that reason, unlike a plain "not
    // supported".
    const struct {
        const char *name;
        std::function<void(Harness &)> arrange;
        const char *error;
    } cases[] = {
        {"bootstrap library missing", [](auto &t) { t.bootstrapper.result = wns::Status(0x8007007Eu); },
         "bootstrap_dll_missing 0x8007007E"},
        {"runtime missing", [](auto &t) { t.bootstrapper.result = wns::Status(0x80670016u); },
         "runtime_missing 0x80670016"},
        {"not supported", [](auto &t) { t.runtime->supported = false; }, "not_supported"},
        {"support query fails", [](auto &t) { t.runtime->supportFailure = runtimeFailure(0x80040154); },
         "register_failed 0x80040154"},
        {"registration fails", [](auto &t) { t.runtime->registerFailure = runtimeFailure(0x80070490); },
         "register_failed 0x80070490"},
        {"failure without status", [](auto &t) { t.runtime->registerFailure = otherFailure(); }, "register_failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed start leaves its reason in the layer, so sharing one harness would let a row
        // see the error of the row before.
        Harness t;
        c.arrange(t);
        t.runtime->activation = wns::kActivationKindPush;   // not read after a failed start
        t.runtime->launchPayload = "{}";

        EXPECT_FALSE(t.push.Initialize());
        EXPECT_EQ(t.push.LastError(), c.error);
        EXPECT_FALSE(t.push.LaunchedByPush());
        const auto result = t.createChannel(kRemoteId);
        // The slot is already filled because a failed start is answered within the call, without
        // asking the runtime.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, c.error);
        EXPECT_EQ(result->uri, "");
        EXPECT_EQ(result->expiresAt, 0);
        EXPECT_EQ(t.runtime->channelRequests(), 0u);
    }
}

TEST_F(PushLayerTest, AChannelRequestBeforeTheStartIsNotInitialised)
{
    const auto result = createChannel(kRemoteId);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "not_initialized");
}

TEST_F(PushLayerTest, APushActivationKeepsItsPayloadUnchangedForOneTake)
{
    runtime->activation = wns::kActivationKindPush;
    runtime->launchPayload = std::string("{\"a\":\"\xff\xfe\"}");   // not valid UTF-8

    ASSERT_TRUE(push.Initialize());
    EXPECT_TRUE(push.LaunchedByPush());
    // The launch payload counts as a received push even before anyone takes it.
    EXPECT_EQ(push.ReceivedCount(), 1);
    EXPECT_EQ(push.TakeLaunchPayload(), *runtime->launchPayload);
    EXPECT_EQ(push.TakeLaunchPayload(), "");
}

TEST_F(PushLayerTest, AnUnreadableActivationCountsAsANormalStart)
{
    runtime->activation = wns::kActivationKindPush;   // its payload cannot be read

    // Unlike a failed registration, this does not fail the start; the push is neither reported nor
    // counted.
    EXPECT_TRUE(push.Initialize());
    EXPECT_FALSE(push.LaunchedByPush());
    EXPECT_EQ(push.ReceivedCount(), 0);
    EXPECT_EQ(push.TakeLaunchPayload(), "");
}

TEST_F(PushLayerTest, ACreatedChannelReportsItsUriAndExpiryAndBecomesTheCurrentOne)
{
    ASSERT_TRUE(push.Initialize());
    EXPECT_FALSE(createChannel(kRemoteId));   // answered by the completion, not at once
    ASSERT_EQ(runtime->channelRequests(), 1u);
    // The first three groups of the text become numbers, and the last two become eight bytes in
    // written order, so "8e9f" gives 0x8e, 0x9f.
    const wns::Guid expected{0x6f1c2d3e, 0x4a5b, 0x4c6d, {0x8e, 0x9f, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}};
    EXPECT_EQ(runtime->requestedRemoteId(0), expected);

    FakeChannelOperation operation;
    runtime->completeChannelRequest(0, operation);
    ASSERT_TRUE(*results[0]);
    const auto &result = **results[0];
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.uri, "https://push.example/channel/1");
    // The value is in milliseconds since 1970: 1893456000 seconds times 1000.
    EXPECT_EQ(result.expiresAt, 1893456000000);   // 2030-01-01 00:00:00 UTC
    EXPECT_EQ(result.error, "");

    EXPECT_TRUE(push.CloseChannel());
    // The first close gave the channel up, so this one has nothing to close and the count below
    // stays at 1.
    EXPECT_FALSE(push.CloseChannel());
    EXPECT_EQ(operation.result->closes, 1);
}

TEST_F(PushLayerTest, EveryChannelFailureHasItsText)
{
    // Builds the completing step of a row: it alters an otherwise successful operation, then
    // completes the newest request. It fits only rows whose request reached the runtime, since the
    // index is the request count minus one.
    const auto completedWith = [](std::function<void(FakeChannelOperation &)> change, wns::AsyncStatus status) {
        return [change, status](Harness &t) {
            FakeChannelOperation operation;
            change(operation);
            t.runtime->completeChannelRequest(t.runtime->channelRequests() - 1, operation, status);
        };
    };
    const struct {
        const char *name;
        const char *remoteId;
        // Runs after the start and before the request, while "complete" runs after the request.
        // Either may be empty and is tested before use, because calling an empty std::function
        // throws.
        std::function<void(Harness &)> before;
        std::function<void(Harness &)> complete;
        const char *error;
        // True only where a channel was created but could not be read: the request fails, yet the
        // layer keeps the channel and can still close it.
        bool channelKept;
    } cases[] = {
        {"identifier in braces", "{6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f}", {}, {}, "bad_remote_id", false},
        {"identifier not hexadecimal", "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5g", {}, {}, "bad_remote_id", false},
        {"request refused", kRemoteId, [](auto &t) { t.runtime->channelRequestFailure = runtimeFailure(0x80070005); },
         {}, "channel_failed 0x80070005", false},
        {"request fails without status", kRemoteId, [](auto &t) { t.runtime->channelRequestFailure = otherFailure(); },
         {}, "channel_failed", false},
        {"operation cancelled", kRemoteId, {},
         completedWith([](auto &o) { o.error = wns::Status(0x800704C7u); }, wns::AsyncStatus::canceled),
         "channel_failed 0x800704C7", false},
        {"completed without a channel", kRemoteId, {},
         completedWith(
             [](auto &o) {
                 // The operation itself completes; the failure is in the status it reports, and
                 // the extended status supplies the code in the text.
                 o.status = 3;
                 o.extended = wns::Status(0x880403E8u);
             },
                       wns::AsyncStatus::completed),
         "channel_failed 0x880403E8", false},
        {"channel unreadable", kRemoteId, {},
         completedWith([](auto &o) { o.result->uriFailure = runtimeFailure(0x8000000E); }, wns::AsyncStatus::completed),
         "channel_failed 0x8000000E", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness t;
        ASSERT_TRUE(t.push.Initialize());
        if (c.before)
            c.before(t);
        t.createChannel(c.remoteId);
        if (c.complete)
            c.complete(t);
        ASSERT_TRUE(*t.results[0]);
        const auto &result = **t.results[0];
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // A failure carries no partial data, even when a channel was obtained.
        EXPECT_EQ(result.uri, "");
        EXPECT_EQ(result.expiresAt, 0);
        EXPECT_EQ(t.push.CloseChannel(), c.channelKept);
    }
}

TEST_F(PushLayerTest, AChannelThatCannotBeClosedAnswersFalse)
{
    ASSERT_TRUE(push.Initialize());
    createChannel(kRemoteId);
    FakeChannelOperation operation;
    // The operation's result is shared with the copy given to the layer, so the failure set here
    // is met when the layer closes the channel.
    operation.result->closeFailure = runtimeFailure(0x80070006);
    runtime->completeChannelRequest(0, operation);

    EXPECT_FALSE(push.CloseChannel());
    EXPECT_FALSE(push.CloseChannel());
}

TEST_F(PushLayerTest, PushesArrivingBeforeTheHandlerWaitAndKeepTheirOrderAndBytes)
{
    ASSERT_TRUE(push.Initialize());
    runtime->receive("first");
    runtime->receive(std::nullopt);   // unreadable: counted, not passed on
    // Invalid UTF-8: 0xC3 opens a two-byte sequence and 0x28 cannot continue it. The payload must
    // pass through as bytes, without conversion.
    runtime->receive(std::string("\xc3\x28", 2));

    std::vector<std::string> handled;
    // Setting the handler hands over the waiting payloads at once, which is why they precede
    // "later".
    push.SetPushHandler([&](std::string payload) { handled.push_back(std::move(payload)); });
    runtime->receive("later");

    EXPECT_EQ(handled, (std::vector<std::string>{"first", std::string("\xc3\x28", 2), "later"}));
    // Three payloads were handled and one was unreadable, so the count is 4.
    EXPECT_EQ(push.ReceivedCount(), 4);

    // The handler refers to a local vector that dies before the layer does, so it is cleared
    // before the test ends.
    push.SetPushHandler(nullptr);
    runtime->receive("after the window");
    EXPECT_EQ(handled.size(), 3u);
}

TEST_F(PushLayerTest, APackagedStartChecksTheRuntimeDeploymentInTheBackground)
{
    // With status 0 the outcome comes from the installation result: the fake's default gives "ok",
    // a failing one gives "failed" and its code. A query that fails gives the same "failed" form,
    // with the code left out when there is none.
    const struct {
        const char *name;
        std::function<void(FakePushRuntime &)> arrange;
        const char *text;
    } cases[] = {
        {"deployed", [](auto &) {}, "ok"},
        {"installed now", [](auto &r) { r.deployment.status = 0; }, "ok"},
        {"installation fails",
         [](auto &r) {
             r.deployment.status = 0;
             r.deploymentInitialized = {2, wns::Status(0x80073CF3u)};
         },
         "failed 0x80073CF3"},
        {"query fails", [](auto &r) { r.deploymentFailure = runtimeFailure(0x80040154); }, "failed 0x80040154"},
        {"query fails without status", [](auto &r) { r.deploymentFailure = otherFailure(); }, "failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness t;
        // Set before Initialize, which starts the check for a packaged process.
        t.package.packaged = true;
        c.arrange(*t.runtime);
        // The start succeeds in every row, so a failed deployment is reported but does not stop
        // the layer.
        EXPECT_TRUE(t.push.Initialize());
        EXPECT_TRUE(waitUntil([&] { return t.push.GetRuntimeDeployment() == c.text; }))
            << t.push.GetRuntimeDeployment();
    }

    ASSERT_TRUE(push.Initialize());   // unpackaged: nothing to check
    EXPECT_EQ(push.GetRuntimeDeployment(), "");
}

TEST_F(PushLayerTest, ShutdownGoesThroughEveryStepWhenTheRuntimeThrows)
{
    ASSERT_TRUE(push.Initialize());
    createChannel(kRemoteId);
    const FakeChannelOperation operation;
    runtime->completeChannelRequest(0, operation);
    // Both failures are in place before the shutdown, so a step that let one escape would cut the
    // sequence short.
    runtime->shutdownFailure = runtimeFailure(0x80004005);
    bootstrapper.shutdownFailure = otherFailure();

    push.Shutdown();

    const auto calls = log.calls();
    // The last three log entries pin the order as well as the presence of the steps: handler,
    // registration, bootstrap.
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"remove push handler 7", "unregister", "bootstrap shutdown"}));
    EXPECT_FALSE(push.CloseChannel());
    EXPECT_EQ(operation.result->closes, 0);   // released, not closed
    // After a shutdown the layer answers as it did before any start, not with an old error.
    const auto result = createChannel(kRemoteId);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "not_initialized");

    push.Shutdown();   // nothing left to undo
    // The earlier copy of the log predates the close, the refused request and the second shutdown,
    // so equal sizes show that none of them added a logged call.
    EXPECT_EQ(log.calls().size(), calls.size());
}

} // namespace
