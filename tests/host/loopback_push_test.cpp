/*
 * Sends real HTTP requests to the loopback push endpoint and follows them to the module's side of
 * the method channel. A test asks for a channel over "quillmar/wns", posts to the address it gets,
 * and the runtime passes an accepted body through the push layer to the onPush handler, which
 * stores it in payloads. Delivery starts on another thread, so tests wait for payloads to fill
 * before they read it. Time comes from the shared value now, which lets a test expire a channel
 * without waiting.
 */
#include "fake_push_runtime.h"
#include "fake_title_bar_theme.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "app_window.h"
#include "push_channel.h"
#include "wns/loopback_push_runtime.h"
#include "wns/push_layer.h"

#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

using namespace quillmar::host;
using namespace quillmar::test;
using namespace quillmar::engine;
using namespace std::chrono;

namespace {

const QString kRemoteId = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
constexpr std::int64_t kStart = 1767225600000;   // 2026-01-01 00:00:00 UTC

// How many of this process's sockets are bound to the port on this machine.
int socketsOfThisProcessOn(quint16 port)
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // Links under /proc/self/fd that stand for sockets lead to no real file, and QDir lists such
    // entries only with the System filter.
    for (const QString &name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const int descriptor = name.toInt(&isNumber);
        sockaddr_storage address{};
        // getsockname overwrites the length, so each pass starts with a fresh one.
        socklen_t length = sizeof address;
        // Skips descriptors that are not sockets, and those closed since the folder was listed.
        if (!isNumber || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            continue;
        // Compares the local port, so an accepted connection counts along with the listener, while
        // a client connected to the port does not: its own port is another one.
        if (address.ss_family == AF_INET && ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port) == port)
            ++count;
    }
    return count;
}

// This machine's push runtime under the program's push layer and window, with the module's
// end of "quillmar/wns" played by the test.
struct LoopbackPushTest : ::testing::Test {
    // Members are destroyed from the bottom up: module goes before the window whose messenger it
    // uses, and now outlives the runtime that reads it.
    TempHome home;
    // Atomic because the runtime may ask for the time on a thread of its own while a test changes
    // it.
    std::atomic<std::int64_t> now{kStart};
    CallLog log;
    FakeBootstrapper bootstrapper{log};
    FakePackageIdentity package;
    std::shared_ptr<wns::LoopbackPushRuntime> runtime =
        std::make_shared<wns::LoopbackPushRuntime>([this] { return system_clock::time_point(milliseconds(now.load())); });
    wns::PushLayer push{bootstrapper, package, runtime};
    FakeTitleBarTheme theme;
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<MethodChannel> module;
    std::vector<QString> payloads;
    QNetworkAccessManager network;

    void SetUp() override
    {
        ASSERT_TRUE(push.Initialize());
        // The window gets a module whose entry routine does nothing, which leaves the channel's
        // module end free for the test.
        const ModuleLoad load = [](const QString &) -> ModuleEntryFunction {
            return [](Engine &, const std::vector<std::string> &) { return 0; };
        };
        window = std::make_unique<AppWindow>(EngineProject{}, AppWindowServices{push, theme, load});
        ASSERT_TRUE(window->Create(QStringLiteral("Quillmar"), {}, {680, 720}));
        ASSERT_TRUE(waitUntil([&] { return window->engine() != nullptr; }));   // after the window's first frame
        module = std::make_unique<MethodChannel>(window->engine()->messenger(), QStringLiteral("quillmar/wns"));
        // Installed before "ready" is sent, so a push that follows it finds a handler. Methods
        // other than onPush are answered with success and ignored.
        module->setMethodCallHandler([this](const MethodCall &call, const MethodResult &result) {
            if (call.method == QLatin1String("onPush"))
                payloads.push_back(*call.arguments.getIf<QString>());
            result.success();
        });
        ASSERT_TRUE(std::holds_alternative<MethodSuccess>(runTask(module->call(QStringLiteral("ready")))));
    }

    // Stops the runtime while the window and the handler still exist. After the shutdown test this
    // is a second call, so Shutdown has to bear being repeated.
    void TearDown() override { push.Shutdown(); }

    EncodableValue callForSuccess(const QString &method, EncodableValue arguments = {})
    {
        const auto response = runTask(module->call(method, std::move(arguments)));
        EXPECT_TRUE(std::holds_alternative<MethodSuccess>(response)) << method.toStdString();
        // A function that returns a value cannot use ASSERT, so a failed call is recorded above
        // and an empty value returned.
        return std::holds_alternative<MethodSuccess>(response) ? std::get<MethodSuccess>(response).value
                                                               : EncodableValue();
    }

    QString createChannel()
    {
        const auto channel =
            callForSuccess(QStringLiteral("createChannel"), EncodableMap{{QStringLiteral("remoteId"), kRemoteId}});
        EXPECT_EQ(*channel.find(QStringLiteral("ok")), EncodableValue(true));
        return *channel.find(QStringLiteral("uri"))->getIf<QString>();
    }

    // The HTTP status the endpoint answered.
    int send(const QString &uri, const QByteArray &body, const QByteArray &type = "wns/raw",
             const QByteArray &method = "POST")
    {
        QNetworkRequest request{QUrl(uri)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        // An empty type leaves the header out altogether instead of sending it blank.
        if (!type.isEmpty())
            request.setRawHeader("X-WNS-Type", type);
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Without an HTTP answer the attribute is missing and this gives 0, which matches none of
        // the expected statuses.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

TEST_F(LoopbackPushTest, ARawNotificationPostedToTheChannelReachesTheModuleFromAnotherThread)
{
    const auto status = callForSuccess(QStringLiteral("status"));
    EXPECT_EQ(*status.find(QStringLiteral("supported")), EncodableValue(true));
    EXPECT_EQ(*status.find(QStringLiteral("error")), EncodableValue(QString()));

    // Written by the handler on the delivering thread and read by the test, hence atomic.
    std::atomic<QThread *> receivedOn = nullptr;
    runtime->addPushReceived([&](const wns::PushArguments &) { receivedOn = QThread::currentThread(); });

    const auto channel =
        callForSuccess(QStringLiteral("createChannel"), EncodableMap{{QStringLiteral("remoteId"), kRemoteId}});
    const QString uri = *channel.find(QStringLiteral("uri"))->getIf<QString>();
    const QUrl url(uri);
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/wns/[0-9a-f]{32}$")).match(url.path()).hasMatch()) << url.path().toStdString();
    // The product is 2592000000, too large for a 32-bit int, so the first factor is long long.
    // Added to kStart it gives an expiry of 1769817600000.
    const std::int64_t thirtyDays = 30LL * 24 * 60 * 60 * 1000;
    const auto expiry = kStart + thirtyDays;
    EXPECT_EQ(*channel.find(QStringLiteral("expiresAt")), EncodableValue(std::int64_t(expiry)));

    const QByteArray body = R"({"type":"challenge","challenge_id":"c-1","fetch_token":"f"})";
    EXPECT_EQ(send(uri, body), 200);
    // The sender may get its 200 before the payload has crossed to this thread, so the status
    // alone does not prove delivery.
    ASSERT_TRUE(waitUntil([&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads, std::vector<QString>{QString::fromUtf8(body)});
    // Checked first, because a null pointer would also differ from the current thread.
    EXPECT_NE(receivedOn.load(), nullptr);
    EXPECT_NE(receivedOn.load(), QThread::currentThread());
    EXPECT_EQ(*callForSuccess(QStringLiteral("status")).find(QStringLiteral("received")), EncodableValue(std::int64_t(1)));

    EXPECT_NE(createChannel(), uri);   // every channel has a token of its own
}

TEST_F(LoopbackPushTest, AnythingButARawNotificationWithinLimitsToALiveChannelIsRefused)
{
    const QString uri = createChannel();
    const QByteArray atLimit(5120, 'x');
    QString otherToken = uri;
    // Changes only the last digit, 0 to 1 and anything else to 0, so the token keeps its length
    // and form but is never the real one.
    otherToken[otherToken.size() - 1] = otherToken.back() == u'0' ? u'1' : u'0';

    // Each row goes wrong in the way its name says, so the status shows which check refused it.
    // The last one sends 5121 bytes.
    const struct {
        const char *name;
        QString uri;
        QByteArray body;
        QByteArray type;
        QByteArray method;
        int status;
    } cases[] = {
        {"wrong token", otherToken, "{}", "wns/raw", "POST", 404},
        {"no token", uri.left(uri.lastIndexOf(u'/') + 1), "{}", "wns/raw", "POST", 404},
        {"not a post", uri, {}, "wns/raw", "GET", 405},
        {"a toast", uri, "<toast/>", "wns/toast", "POST", 400},
        {"over 5 KB", uri, atLimit + "x", "wns/raw", "POST", 413},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.uri, c.body, c.type, c.method), c.status);
    }
    EXPECT_EQ(send(uri, atLimit, {}), 200);   // exactly 5 KB, type left out
    // Had a refused request got through, it would show here as an extra payload or a first one of
    // another size.
    ASSERT_TRUE(waitUntil([&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads.front().size(), atLimit.size());

    EXPECT_EQ(callForSuccess(QStringLiteral("closeChannel")), EncodableValue(true));
    // A closed channel answers like an unknown token, whereas the expired one below gets 410.
    EXPECT_EQ(send(uri, "{}"), 404);

    const QString expiring = createChannel();
    // The clock now stands exactly at the channel's expiry, so the channel is already dead at that
    // instant, not just after it.
    now += 30LL * 24 * 60 * 60 * 1000;   // thirty days
    EXPECT_EQ(send(expiring, "{}"), 410);

    // Lets a wrongly accepted push that is already queued for this thread arrive before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(payloads.size(), 1u);
    // Seven requests were refused in this test, and none of them may raise the counter.
    EXPECT_EQ(*callForSuccess(QStringLiteral("status")).find(QStringLiteral("received")), EncodableValue(std::int64_t(1)));
}

TEST_F(LoopbackPushTest, ShuttingDownEndsEveryChannel)
{
    const QString uri = createChannel();
    const quint16 port = quint16(QUrl(uri).port());
    EXPECT_EQ(socketsOfThisProcessOn(port), 1);   // the endpoint's listening socket
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(idle.waitForConnected(10000));
    // The system completes a connection before the program accepts it, so being connected is not
    // enough; the second socket has to appear.
    ASSERT_TRUE(waitUntil([&] { return socketsOfThisProcessOn(port) == 2; }));   // and the accepted one

    push.Shutdown();
    // The program holds nothing on that port any more, whoever takes it next.
    EXPECT_EQ(socketsOfThisProcessOn(port), 0);
    // The client learns of the close through its event loop, so this one needs a wait.
    EXPECT_TRUE(waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(payloads.empty());
}

} // namespace
