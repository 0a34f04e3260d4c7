#include "support/run_task.h"

#include "wns/loopback_endpoint.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

using namespace quillmar::host::wns;
using namespace std::chrono_literals;
using quillmar::test::waitUntil;

namespace {

// A client on a plain socket, so that the endpoint under test runs on this thread's loop.
class Client {
public:
    explicit Client(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (m_fd < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            close();
    }
    ~Client() { close(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The endpoint closed its side, as far as can be told without waiting.
    bool isClosedByEndpoint() const
    {
        char byte = 0;
        const ssize_t count = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    void send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // What the endpoint wrote before it closed the connection; nullopt while it stays open.
    std::optional<QByteArray> answer(std::chrono::milliseconds limit = 10s)
    {
        QByteArray received;
        const bool closed = waitUntil(
            [&] {
                char buffer[4096];
                const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (count > 0)
                    received.append(buffer, count);
                return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            },
            limit);
        return closed ? std::optional(received) : std::nullopt;
    }

private:
    int m_fd;
};

QByteArray post(const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "POST /wns/t HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
        + extraHeaders + "\r\n" + body;
}

struct LoopbackEndpointTest : ::testing::Test {
    std::vector<QByteArray> bodies;
    LoopbackEndpoint::Limits limits;
    std::unique_ptr<LoopbackEndpoint> endpoint;
    quint16 port = 0;

    void start()
    {
        endpoint = std::make_unique<LoopbackEndpoint>(
            [this](const HttpRequest &request) {
                bodies.push_back(request.body);
                return 200;
            },
            limits);
        const int descriptor = LoopbackEndpoint::listenOnLoopback(port);
        ASSERT_GE(descriptor, 0);
        endpoint->serve(descriptor);
    }
};

TEST_F(LoopbackEndpointTest, AnswersEachRequestOnceAndRefusesOversizedOnesFromTheirHead)
{
    start();
    Client accepted(port);
    accepted.send(post("{\"a\":1}"));
    EXPECT_EQ(accepted.answer(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(bodies, std::vector<QByteArray>{"{\"a\":1}"});

    // 200 MB announced: refused as soon as the head is in, with none of the body sent.
    Client huge(port);
    huge.send("POST /wns/t HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n");
    const auto answer = huge.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 413 ")) << answer->toStdString();

    Client headers(port);
    headers.send("POST /wns/t HTTP/1.1\r\nX-Filler: " + QByteArray(9000, 'a'));
    const auto headersAnswer = headers.answer();
    ASSERT_TRUE(headersAnswer);
    EXPECT_TRUE(headersAnswer->startsWith("HTTP/1.1 431 ")) << headersAnswer->toStdString();
    EXPECT_EQ(bodies.size(), 1u);

    // A client that asks first is told to go on.
    Client asking(port);
    asking.send("POST /wns/t HTTP/1.1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return endpoint->connectionCount() == 1; }));
    asking.send("{}");
    const auto askingAnswer = asking.answer();
    ASSERT_TRUE(askingAnswer);
    EXPECT_TRUE(askingAnswer->startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n")) << askingAnswer->toStdString();
    EXPECT_EQ(bodies.back(), "{}");
}

TEST_F(LoopbackEndpointTest, DropsARequestThatIsNotCompleteInTime)
{
    limits.requestTimeout = 100ms;
    start();
    Client halfOpen(port);
    halfOpen.send("POST /wns/t HTTP/1.1\r\nContent-Length: 10\r\n");
    Client dripping(port);
    dripping.send(post("0123456789").chopped(5));

    EXPECT_EQ(halfOpen.answer(), QByteArray());
    EXPECT_EQ(dripping.answer(), QByteArray());
    EXPECT_TRUE(waitUntil([&] { return endpoint->connectionCount() == 0; }));
    EXPECT_TRUE(bodies.empty());
}

TEST_F(LoopbackEndpointTest, ClosesAConnectionThatSendsNothingInTime)
{
    limits.idleTimeout = 50ms;
    limits.requestTimeout = 10min;
    start();
    Client slow(port);
    slow.send("POST /wns/t HTTP/1.1\r\n");
    Client silent(port);   // its time runs out after the slow one's

    EXPECT_EQ(silent.answer(), QByteArray());
    EXPECT_FALSE(slow.isClosedByEndpoint());   // a request under way has the request's time
    slow.send("Content-Length: 2\r\n\r\n{}");
    const auto answer = slow.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << answer->toStdString();
}

TEST_F(LoopbackEndpointTest, ServesAtMostThirtyTwoConnectionsAtOnceAndTheIdlestMakesRoom)
{
    limits.idleTimeout = 10min;
    start();
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(waitUntil([&] { return endpoint->connectionCount() == i + 1; }));
    }
    held[0]->send("POST /wns/t HTTP/1.1\r\n");   // the oldest has a request under way

    Client push(port);
    push.send(post("{}"));
    const auto answer = push.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << answer->toStdString();
    EXPECT_EQ(held[1]->answer(), QByteArray());   // idle longest: it made room, unanswered
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i]->isClosedByEndpoint(), i == 1) << i;
    EXPECT_LE(endpoint->connectionCount(), 32);
}

// A local process that kept every place taken with connections that say nothing once let
// only a few pushes through.
TEST_F(LoopbackEndpointTest, LetsPushesThroughWhileIdleConnectionsKeepEveryPlaceTaken)
{
    start();
    std::vector<std::unique_ptr<Client>> idle(40);
    const auto keepEveryPlaceTaken = [&] {
        return waitUntil([&] {
            for (auto &client : idle) {
                if (!client || client->isClosedByEndpoint())
                    client = std::make_unique<Client>(port);
            }
            return endpoint->connectionCount() == limits.maxConnections;
        });
    };

    int delivered = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(keepEveryPlaceTaken()) << i;
        Client push(port);
        push.send(post("{\"n\":" + QByteArray::number(i) + "}"));
        const auto answer = push.answer();
        delivered += answer && answer->startsWith("HTTP/1.1 200 ") ? 1 : 0;
    }
    EXPECT_GE(delivered, 95);
    EXPECT_EQ(bodies.size(), std::size_t(delivered));
}

std::atomic<bool> acceptFailed = false;

void noteAcceptFailure(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("could not accept")))
        acceptFailed = true;
}

TEST_F(LoopbackEndpointTest, KeepsListeningWhileTheProcessIsOutOfFileHandles)
{
    limits.acceptRetry = 200ms;
    start();
    // Served once first, which also lets the sanitizer learn the types it checks on the way
    // (it needs a file handle to learn one).
    Client first(port);
    first.send(post("{}"));
    ASSERT_TRUE(first.answer());
    first.close();
    const int openNow = ::dup(0);   // the lowest free handle: a few more are left after it
    ::close(openNow);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit scarce = original;
    scarce.rlim_cur = rlim_t(openNow + 8);
    ASSERT_LT(scarce.rlim_cur, original.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);

    // Every handle left goes to a client before the endpoint can take one for its side.
    const QtMessageHandler previous = qInstallMessageHandler(noteAcceptFailure);
    std::vector<std::unique_ptr<Client>> clients;
    for (auto client = std::make_unique<Client>(port); client->isOpen(); client = std::make_unique<Client>(port))
        clients.push_back(std::move(client));
    const bool failed = waitUntil([] { return acceptFailed.load(); });
    qInstallMessageHandler(previous);
    const std::size_t clientCount = clients.size();
    clients.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_TRUE(failed) << clientCount << " clients";
    Client later(port);
    later.send(post("{}"));
    const auto answer = later.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << answer->toStdString();
}

} // namespace
