#include "local_socket_deep_links.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace quillmar::platform {

namespace {

const QString kScheme = QStringLiteral("quillmar");
const QByteArray kTaken = QByteArrayLiteral("ok\n");
constexpr int kConnectTimeoutMs = 1000;
constexpr int kHandOverTimeoutMs = 3000;
// Links that arrive before the module listens; more than a person can click meanwhile.
constexpr qsizetype kMaxHeldLinks = 16;

bool hasControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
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

std::optional<QString> LocalSocketDeepLinks::linkIn(const QStringList &arguments)
{
    const auto found = std::find_if(arguments.cbegin(), arguments.cend(), &isAcceptableLink);
    if (found == arguments.cend())
        return std::nullopt;
    return *found;
}

bool LocalSocketDeepLinks::handOverToRunningInstance(const QStringList &startArguments, const QString &serverName)
{
    const auto link = linkIn(startArguments);
    if (!link || serverName.isEmpty())
        return false;

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(link->toUtf8() + '\n');

    const QDeadlineTimer deadline(kHandOverTimeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(deadline.remainingTime()))
            return false;
    }
    while (socket.bytesAvailable() < kTaken.size()) {
        if (!socket.waitForReadyRead(deadline.remainingTime()))
            return false;
    }
    return socket.read(kTaken.size()) == kTaken;
}

LocalSocketDeepLinks::LocalSocketDeepLinks(const QStringList &startArguments, const QString &serverName,
                                           std::chrono::milliseconds readTimeout)
    : m_initialLink(linkIn(startArguments)), m_server(new QLocalServer(this)), m_readTimeout(readTimeout)
{
    connect(m_server, &QLocalServer::newConnection, this, &LocalSocketDeepLinks::accept);
    listen(serverName);
}

std::optional<QString> LocalSocketDeepLinks::initialLink()
{
    return m_initialLink;
}

bool LocalSocketDeepLinks::isListening() const
{
    return m_server->isListening();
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
    QLocalServer::removeServer(serverName);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(serverName);
}

void LocalSocketDeepLinks::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A peer that never finishes its line is not kept waiting on.
        QTimer::singleShot(m_readTimeout, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void LocalSocketDeepLinks::read(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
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
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString link = decode(line.chopped(1));
    if (decode.hasError() || !isAcceptableLink(link)) {
        socket->abort();
        return;
    }
    socket->write(kTaken);
    socket->disconnectFromServer();
    deliver(link);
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
