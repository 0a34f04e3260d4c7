#include "platform/local_socket_deep_links.h"
#include "platform/socket_acceptor.h"

#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

using quillmar::platform::LocalSocketDeepLinks;
using quillmar::platform::SocketAcceptor;
using quillmar::test::TempHome;
using quillmar::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kInvite = QStringLiteral("quillmar://enroll?d=eyJ2IjoxfQ");
const QString kSignIn = QStringLiteral("quillmar://signin?state=abc&code=def&b=https%3A%2F%2Forg.example.com");

// Collects what a receiver passes on.
struct Received {
    explicit Received(LocalSocketDeepLinks &links)
    {
        QObject::connect(&links, &LocalSocketDeepLinks::linkReceived, &links, [this](const QString &link) { this->links.append(link); });
        QObject::connect(&links, &LocalSocketDeepLinks::activationRequested, &links, [this] { ++activations; });
    }
    QStringList links;
    int activations = 0;
};

// Sends raw bytes as another local process would and answers what came back before the
// receiver ended the connection. A whole hand-over is a line and then "take" (offer() below).
QByteArray send(const QString &serverName, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    EXPECT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    QByteArray answer;
    EXPECT_TRUE(waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QLocalSocket::UnconnectedState;
    }));
    return answer + socket.readAll();
}

// A hand-over of one line, the peer's word to take it sent along.
QByteArray offer(const QString &link)
{
    return link.toUtf8() + "\ntake\n";
}

// A second program start that waits `patience` for the running instance's answer.
void startSecondInstance(QProcess &process, const QString &serverName, const QStringList &startArguments,
                         std::chrono::milliseconds patience = 10s)
{
    process.start(QStringLiteral(DEEP_LINK_HANDOVER_HELPER),
                  QStringList{serverName, QString::number(patience.count())} + startArguments);
}

// Its exit code once it ended, 0 for handed over.
int exitCode(QProcess &process)
{
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    return process.exitCode();
}

// A second program start while this instance keeps serving: its exit code.
int startSecondInstance(const QString &serverName, const QStringList &startArguments)
{
    QProcess process;
    startSecondInstance(process, serverName, startArguments);
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    return exitCode(process);
}

// Whether a connection waits to be accepted, without letting the receiver's loop run.
bool connectionWaits(LocalSocketDeepLinks &links)
{
    const auto *acceptor = links.findChild<SocketAcceptor *>();
    if (!acceptor)
        return false;
    pollfd listening{acceptor->descriptor(), POLLIN, 0};
    return ::poll(&listening, 1, 10000) == 1;
}

// A socket file left behind by a process that ended without removing it.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_LT(encoded.size(), qsizetype(sizeof(address.sun_path)));
    std::copy(encoded.cbegin(), encoded.cend(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

} // namespace

TEST(LocalSocketDeepLinks, TakesTheFirstStartArgumentThatIsALinkOfTheScheme)
{
    const struct {
        QStringList arguments;
        std::optional<QString> link;
    } cases[] = {
        {{}, std::nullopt},
        {{QStringLiteral("--minimized"), kInvite, kSignIn}, kInvite},
        {{QStringLiteral("QUILLMAR://signin?code=1")}, QStringLiteral("QUILLMAR://signin?code=1")},  // scheme in any case
        {{QStringLiteral("https://org.example.com/enroll")}, std::nullopt},                          // another scheme
        {{QStringLiteral("quillmarx://enroll")}, std::nullopt},
        {{QStringLiteral("quillmar://enroll?d=a\nb")}, std::nullopt},  // a line break would split the wire
        {{QStringLiteral("quillmar://enroll?d=") + QString(9000, u'a')}, std::nullopt},  // too long
        {{QStringLiteral("quillmar://enr oll")}, std::nullopt},  // not a well-formed URL
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').left(80).toStdString());
        EXPECT_EQ(LocalSocketDeepLinks::linkIn(c.arguments), c.link);
        TempHome home;
        LocalSocketDeepLinks links(c.arguments, home.filePath(QStringLiteral("links")));
        EXPECT_EQ(links.initialLink(), c.link);
    }
}

TEST(LocalSocketDeepLinks, ASecondStartHandsItsLinkToTheRunningInstanceAndEnds)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks running({}, serverName);
    ASSERT_TRUE(running.isListening());
    Received received(running);

    EXPECT_EQ(startSecondInstance(serverName, {QStringLiteral("--minimized"), kSignIn}), 0);
    EXPECT_EQ(startSecondInstance(serverName, {kInvite}), 0);
    EXPECT_EQ(received.links, (QStringList{kSignIn, kInvite}));

    EXPECT_EQ(received.activations, 0);

    // A start without a link only brings the running window to the front, and ends too.
    EXPECT_EQ(startSecondInstance(serverName, {QStringLiteral("--minimized")}), 0);
    EXPECT_EQ(startSecondInstance(serverName, {QStringLiteral("quillmar:\x01")}), 0);
    EXPECT_EQ(received.links.size(), 2);
    EXPECT_EQ(received.activations, 2);
}

// A running instance whose loop is busy answers late: a start that gave up meanwhile must not
// have its link taken after all, and one that still waits hands it over once.
TEST(LocalSocketDeepLinks, ASecondStartsLinkIsTakenOnlyWhenItsExitSaysSo)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks running({}, serverName);
    Received received(running);

    // Held past the second start's patience: it ends saying its link was not taken.
    QProcess impatient;
    startSecondInstance(impatient, serverName, {kInvite}, 100ms);
    ASSERT_TRUE(impatient.waitForFinished(10000));   // this thread's loop stands still meanwhile
    EXPECT_EQ(exitCode(impatient), 3);

    // Held while the next start waits, then released: it hands its link over, once.
    QProcess patient;
    startSecondInstance(patient, serverName, {kSignIn});
    ASSERT_TRUE(connectionWaits(running));
    EXPECT_TRUE(waitUntil([&] { return patient.state() == QProcess::NotRunning; }));
    EXPECT_EQ(exitCode(patient), 0);
    EXPECT_EQ(received.links, QStringList{kSignIn});
    EXPECT_EQ(received.activations, 0);
}

TEST(LocalSocketDeepLinks, WithoutARunningInstanceTheStartGoesOn)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    EXPECT_EQ(startSecondInstance(serverName, {kInvite}), 3);

    leaveStaleSocket(serverName);
    EXPECT_EQ(startSecondInstance(serverName, {kInvite}), 3);
}

TEST(LocalSocketDeepLinks, OnlyTheUserCanReachTheSocket)
{
    TempHome home;
    EXPECT_TRUE(LocalSocketDeepLinks::defaultServerName().startsWith(home.path()));
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks links({}, serverName);
    ASSERT_TRUE(links.isListening());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(serverName).permissions() & others, QFile::Permissions());
}

TEST(LocalSocketDeepLinks, PassesOnOnlyOneShortWellFormedLinkOfTheScheme)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks links({}, serverName, 200ms);
    Received received(links);

    const struct {
        const char *why;
        QByteArray bytes;
        QByteArray answer;
        int activations;
    } cases[] = {
        // A whole line that is no link the program takes brings the window to the front.
        {"another scheme", "https://org.example.com/\ntake\n", "ok\n", 1},
        {"not UTF-8", "quillmar://enroll?d=\xff\xfe\ntake\n", "ok\n", 2},
        {"a control character inside", "quillmar://enroll?d=a\rb\ntake\n", "ok\n", 3},
        {"an empty line", "\ntake\n", "ok\n", 4},
        // Until the peer says to take it, an offer is nothing.
        {"an offer withdrawn", "quillmar://enroll?d=eyJ2IjoxfQ\nquillmar://enroll?d=second\n", "ok\n", 4},
        // Anything else is dropped unanswered.
        {"longer than a link may be", "quillmar://enroll?d=" + QByteArray(20000, 'a') + "\n", {}, 4},
        {"a line that never ends", "quillmar://enroll?d=abc", {}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(send(serverName, c.bytes), c.answer);
        EXPECT_EQ(received.activations, c.activations);
    }
    EXPECT_TRUE(received.links.isEmpty());

    // The receiver still serves the next peer.
    EXPECT_EQ(send(serverName, offer(kInvite)), "ok\n");
    EXPECT_EQ(received.links, QStringList{kInvite});
}

TEST(LocalSocketDeepLinks, KeepsLinksThatArriveBeforeAnyoneListens)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks links({}, serverName);
    EXPECT_EQ(send(serverName, offer(kInvite)), "ok\n");
    EXPECT_EQ(send(serverName, offer(kSignIn)), "ok\n");

    Received received(links);
    EXPECT_TRUE(received.links.isEmpty());   // not inside the connect call itself
    EXPECT_TRUE(waitUntil([&] { return received.links.size() == 2; }));
    EXPECT_EQ(received.links, (QStringList{kInvite, kSignIn}));
}

TEST(LocalSocketDeepLinks, ReplacesAStaleSocketButNeverALiveInstancesOne)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    leaveStaleSocket(serverName);
    LocalSocketDeepLinks first({}, serverName);
    EXPECT_TRUE(first.isListening());
    Received received(first);

    LocalSocketDeepLinks second({}, serverName);
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(send(serverName, offer(kInvite)), "ok\n");
    EXPECT_EQ(received.links, QStringList{kInvite});
}

TEST(LocalSocketDeepLinks, ServesAFewPeersAtOnceAndClosesTheRestAtOnce)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks links({}, serverName);
    Received received(links);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(serverName);
        ASSERT_TRUE(idle.back()->waitForConnected(1000));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(send(serverName, offer(kInvite)), QByteArray());   // a ninth peer

    idle.front()->abort();
    EXPECT_TRUE(waitUntil([&] { return send(serverName, offer(kInvite)) == "ok\n"; }));
    EXPECT_EQ(received.links, QStringList{kInvite});
}

std::atomic<bool> acceptFailed = false;

void noteAcceptFailure(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("could not accept")))
        acceptFailed = true;
}

// Out of file handles, the socket once closed for good and no later start reached the program.
TEST(LocalSocketDeepLinks, KeepsListeningWhileTheProcessIsOutOfFileHandles)
{
    TempHome home;
    const QString serverName = home.filePath(QStringLiteral("links"));
    LocalSocketDeepLinks links({}, serverName);
    Received received(links);
    // Served once first, which also lets the sanitizer learn the types it checks on the way
    // (it needs a file handle to learn one).
    EXPECT_EQ(send(serverName, offer(kInvite)), "ok\n");

    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit scarce = original;
    scarce.rlim_cur = rlim_t(lowestFree + 8);
    ASSERT_LT(scarce.rlim_cur, original.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);

    // Every handle left goes to a peer before the receiver can take one for its side.
    const QtMessageHandler previous = qInstallMessageHandler(noteAcceptFailure);
    std::vector<int> peers;
    for (;;) {
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (peer < 0)
            break;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(serverName);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address);
        peers.push_back(peer);
    }
    const bool failed = waitUntil([] { return acceptFailed.load(); });
    qInstallMessageHandler(previous);
    for (const int peer : peers)
        ::close(peer);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_TRUE(failed);

    EXPECT_TRUE(waitUntil([&] { return send(serverName, offer(kSignIn)) == "ok\n"; }));
    EXPECT_EQ(received.links, (QStringList{kInvite, kSignIn}));
}
