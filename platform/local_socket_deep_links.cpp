#include "local_socket_deep_links.h"

#include "platform_logging.h"
#include "socket_acceptor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace quillmar::platform {

namespace {

const QString kScheme = QStringLiteral("quillmar");
// The running instance's answer to a start's line, and the start's word that the link is then
// the instance's: a link is taken only once both are said, so a start that gave up waiting
// leaves nothing behind.
const QByteArray kOffered = QByteArrayLiteral("ok\n");
const QByteArray kTake = QByteArrayLiteral("take\n");
constexpr int kConnectTimeoutMs = 1000;
// Links that arrive before the module listens; more than a person can click meanwhile.
constexpr qsizetype kMaxHeldLinks = 16;

bool hasControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A listening socket at `path` that only this user can reach: made under a name of its own
// beside it, closed to others, then moved over whatever had the name. -1 when it cannot be.
int listenUserOnly(const QString &path, quint64 &inode)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray aside = target + ".new." + QByteArray::number(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(aside.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, aside.constData(), size_t(aside.size()));

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    ::unlink(aside.constData());
    struct stat status {};
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    if (::chmod(aside.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor, SOMAXCONN) != 0
        || ::stat(aside.constData(), &status) != 0 || ::rename(aside.constData(), target.constData()) != 0) {
        ::unlink(aside.constData());
        ::close(descriptor);
        return -1;
    }
    inode = status.st_ino;
    return descriptor;
}

} // namespace

QString LocalSocketDeepLinks::defaultServerName()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(QStringLiteral("quillmar-links"));
}

bool LocalSocketDeepLinks::isAcceptableLink(const QString &text)
{
    if (text.isEmpty() || text.toUtf8().size() > kMaxLinkBytes || hasControlCharacters(text))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == kScheme;
}

std::optional<QString> LocalSocketDeepLinks::linkInLine(const QByteArray &line)
{
    // Stateless: a sequence cut off at the end is an error, not bytes held back for later.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString link = decode(line);
    if (decode.hasError() || !isAcceptableLink(link))
        return std::nullopt;
    return link;
}

std::optional<QString> LocalSocketDeepLinks::linkIn(const QStringList &arguments)
{
    const auto found = std::find_if(arguments.cbegin(), arguments.cend(), &isAcceptableLink);
    if (found == arguments.cend())
        return std::nullopt;
    return *found;
}

bool LocalSocketDeepLinks::handOverToRunningInstance(const QStringList &startArguments, const QString &serverName,
                                                     QDeadlineTimer answerBy)
{
    if (serverName.isEmpty())
        return false;
    const auto link = linkIn(startArguments);

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write((link ? link->toUtf8() : QByteArray()) + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(answerBy.remainingTime()))
            return false;
    }
    while (socket.bytesAvailable() < kOffered.size()) {
        if (!socket.waitForReadyRead(answerBy.remainingTime()))
            return false;   // the link goes with the connection: the instance drops it unanswered
    }
    if (socket.read(kOffered.size()) != kOffered)
        return false;
    // From here the running instance takes the link as soon as this word reaches it, however
    // late its loop gets to it; so it is this start's last word.
    socket.write(kTake);
    return socket.flush() && socket.bytesToWrite() == 0;
}

LocalSocketDeepLinks::LocalSocketDeepLinks(const QStringList &startArguments, const QString &serverName,
                                           std::chrono::milliseconds readTimeout)
    : m_initialLink(linkIn(startArguments)), m_readTimeout(readTimeout)
{
    listen(serverName);
}

LocalSocketDeepLinks::~LocalSocketDeepLinks()
{
    for (QLocalSocket *socket : findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly))
        delete socket;
    delete m_acceptor;
    struct stat status {};
    const QByteArray path = QFile::encodeName(m_path);
    if (!m_path.isEmpty() && ::stat(path.constData(), &status) == 0 && status.st_ino == m_inode)
        ::unlink(path.constData());
}

std::optional<QString> LocalSocketDeepLinks::initialLink()
{
    return m_initialLink;
}

bool LocalSocketDeepLinks::isListening() const
{
    return m_acceptor != nullptr;
}

void LocalSocketDeepLinks::listen(const QString &serverName)
{
    if (serverName.isEmpty())
        return;
    // A user-only socket is made aside and moved over whatever has the name, so a live
    // instance's socket must be recognised first: it stays its own. One left by an instance
    // that ended without removing it answers nobody and is replaced.
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(kConnectTimeoutMs))
        return;
    const int descriptor = listenUserOnly(serverName, m_inode);
    if (descriptor < 0)
        return;
    m_path = serverName;
    m_acceptor = new SocketAcceptor(descriptor, SocketAcceptor::kRetryDelay, this);
    connect(m_acceptor, &SocketAcceptor::accepted, this, &LocalSocketDeepLinks::accept);
    connect(m_acceptor, &SocketAcceptor::acceptFailed, this, [](int error) {
        qCWarning(lcPlatform, "link socket could not accept a connection (errno %d); trying again until it can", error);
    });
}

void LocalSocketDeepLinks::accept(int descriptor)
{
    auto *socket = adoptConnection<QLocalSocket>(descriptor, this, m_connections, kMaxConnections);
    if (!socket)
        return;
    auto offer = std::make_shared<Offer>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, offer] { read(socket, *offer); });
    // A peer that never finishes is not kept waiting on; a word that arrived while this loop
    // was busy still counts.
    QTimer::singleShot(m_readTimeout, socket, [this, socket, offer] {
        if (socket->waitForReadyRead(0))
            read(socket, *offer);
        socket->abort();
        socket->deleteLater();
    });
    read(socket, *offer);
}

void LocalSocketDeepLinks::read(QLocalSocket *socket, Offer &offer)
{
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLinkBytes)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kMaxLinkBytes + 2);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        if (!offer.made) {
            offer = {true, linkInLine(line.chopped(1))};
            socket->write(kOffered);
            continue;
        }
        // Anything but the word to take it withdraws the offer.
        socket->disconnectFromServer();
        if (line != kTake)
            return;
        if (offer.link)
            deliver(*offer.link);
        else
            emit activationRequested();
        return;
    }
}

void LocalSocketDeepLinks::deliver(const QString &link)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&DeepLinks::linkReceived)))
        emit linkReceived(link);
    else if (m_held.size() < kMaxHeldLinks)
        m_held.append(link);
}

void LocalSocketDeepLinks::connectNotify(const QMetaMethod &signal)
{
    // Delivered from the event loop, once the new listener's connect call has returned.
    if (signal == QMetaMethod::fromSignal(&DeepLinks::linkReceived) && !m_held.isEmpty())
        QMetaObject::invokeMethod(this, &LocalSocketDeepLinks::deliverHeld, Qt::QueuedConnection);
}

void LocalSocketDeepLinks::deliverHeld()
{
    for (const QString &link : std::exchange(m_held, {}))
        emit linkReceived(link);
}

} // namespace quillmar::platform
