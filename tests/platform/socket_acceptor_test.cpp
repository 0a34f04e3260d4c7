#include "platform/socket_acceptor.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using quillmar::platform::SocketAcceptor;
using quillmar::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A non-blocking socket listening on 127.0.0.1; `address` gets where it listens.
int listenOnLoopback(sockaddr_in &address)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (descriptor < 0 || ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(descriptor, SOMAXCONN) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    return descriptor;
}

int connectTo(const sockaddr_in &address)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor >= 0 && ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

// While file handles ran out, each listening socket once said so at every retry.
TEST(SocketAcceptor, SaysOnceForEachTimeItRunsOutOfFileHandles)
{
    sockaddr_in address{};
    const int listening = listenOnLoopback(address);
    ASSERT_GE(listening, 0);
    SocketAcceptor acceptor(listening, 0ms);   // retries at every turn of the loop
    int accepted = 0;
    int failures = 0;
    QObject::connect(&acceptor, &SocketAcceptor::accepted, [&](int descriptor) {
        ++accepted;
        quillmar::platform::closeAccepted(descriptor);
    });
    QObject::connect(&acceptor, &SocketAcceptor::acceptFailed, [&] { ++failures; });

    // Served once first, which also lets the sanitizer learn the types it checks on the way
    // (it needs a file handle to learn one).
    const int first = connectTo(address);
    EXPECT_TRUE(waitUntil([&] { return accepted == 1; }));
    ::close(first);

    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    for (int episode = 1; episode <= 2; ++episode) {
        SCOPED_TRACE(episode);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit scarce = original;
        scarce.rlim_cur = rlim_t(lowestFree + 4);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
        // Every handle left goes to a peer, whose connection then waits to be accepted.
        std::vector<int> peers;
        for (int peer = connectTo(address); peer >= 0; peer = connectTo(address))
            peers.push_back(peer);

        const bool failed = waitUntil([&] { return failures >= episode; });
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::processEvents();
        const int failuresWhileShort = failures;
        for (const int peer : peers)
            ::close(peer);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failuresWhileShort, episode);

        const int acceptedBefore = accepted;
        EXPECT_TRUE(waitUntil([&] { return accepted > acceptedBefore; }));   // the episode ends
    }
}
