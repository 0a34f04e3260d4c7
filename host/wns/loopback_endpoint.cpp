#include "loopback_endpoint.h"

#include "host_logging.h"

#include "platform/socket_acceptor.h"

#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


namespace quillmar::host::wns {

namespace {

// Enough for any head within the limit; Qt buffers no more than this from the socket.
constexpr qint64 kReadBufferBytes = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
    }
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

} // namespace

// One connection's request and answer; lives as long as its socket.
class LoopbackEndpoint::Exchange final : public QObject {
public:
    Exchange(QTcpSocket *socket, LoopbackEndpoint &endpoint)
        : QObject(socket),
          m_socket(socket),
          m_endpoint(endpoint),
          m_reader({endpoint.m_limits.maxHeadBytes, endpoint.m_limits.maxBodyBytes}),
          m_lastActive(++endpoint.m_activity)
    {
        m_endpoint.m_exchanges.push_back(this);
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(endpoint.m_limits.requestTimeout);
        connect(&m_deadline, &QTimer::timeout, this, drop);
        m_deadline.start();
        // A connection that says nothing only holds a place that a push may need.
        m_idle.setSingleShot(true);
        m_idle.setInterval(endpoint.m_limits.idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, [this, drop] {
            if (!hasSentAnything())
                drop();
        });
        m_idle.start();
    }

    ~Exchange() override { std::erase(m_endpoint.m_exchanges, this); }

    // Still reading its request; an answered connection only waits for its peer to take the answer.
    bool isUnfinished() const { return !m_answered; }
    quint64 lastActive() const { return m_lastActive; }

    // Bytes that arrived but that this loop has not read yet count too: a connection whose
    // request waits to be read is not idle.
    bool hasWaitingBytes() const
    {
        char byte = 0;
        return m_socket->bytesAvailable() > 0
            || ::recv(int(m_socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    QTcpSocket *socket() const { return m_socket; }

    void read()
    {
        if (m_socket->bytesAvailable() > 0) {
            m_received = true;
            m_lastActive = ++m_endpoint.m_activity;
        }
        while (m_socket->bytesAvailable() > 0 && m_reader.state() == HttpRequestReader::State::reading)
            m_reader.feed(m_socket->read(kReadBufferBytes));
        switch (m_reader.state()) {
        case HttpRequestReader::State::failed:
            answer(m_reader.failureStatus());
            return;
        case HttpRequestReader::State::complete:
            answer(m_endpoint.m_handler(m_reader.request()));
            return;
        case HttpRequestReader::State::reading:
            // A client that waits to hear that its body is welcome is told so, once.
            if (!m_continued && m_reader.readingBody()
                && m_reader.request().header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                m_continued = true;
                m_socket->write(statusLine(100) + "\r\n");
            }
            return;
        }
    }

private:
    bool hasSentAnything() const { return m_received || hasWaitingBytes(); }

    void answer(int status)
    {
        m_answered = true;
        m_idle.stop();
        disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
        m_socket->write(statusLine(status) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        m_socket->disconnectFromHost();
        // A peer that never takes its answer is not waited on longer than for a request.
        m_deadline.start();
    }

    QTcpSocket *m_socket;
    LoopbackEndpoint &m_endpoint;
    HttpRequestReader m_reader;
    QTimer m_deadline;
    QTimer m_idle;
    quint64 m_lastActive;
    bool m_received = false;
    bool m_continued = false;
    bool m_answered = false;
};

LoopbackEndpoint::LoopbackEndpoint(Handler handler, Limits limits, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits)
{
}

LoopbackEndpoint::~LoopbackEndpoint()
{
    // The connections go first: each one's end lowers the count kept here.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        delete socket;
}

int LoopbackEndpoint::listenOnLoopback(quint16 &port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(descriptor, SOMAXCONN) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(descriptor);
        return -1;
    }
    port = ntohs(address.sin_port);
    return descriptor;
}

void LoopbackEndpoint::serve(int listeningDescriptor)
{
    delete m_acceptor;
    m_acceptor = new platform::SocketAcceptor(listeningDescriptor, m_limits.acceptRetry, this);
    connect(m_acceptor, &platform::SocketAcceptor::accepted, this, &LoopbackEndpoint::accept);
    connect(m_acceptor, &platform::SocketAcceptor::acceptFailed, this, [](int error) {
        qCWarning(lcHost, "push endpoint could not accept a connection (errno %d); trying again until it can", error);
    });
}

void LoopbackEndpoint::accept(int descriptor)
{
    if (m_connections >= m_limits.maxConnections)
        makeRoom();
    auto *socket = platform::adoptConnection<QTcpSocket>(descriptor, this, m_connections, m_limits.maxConnections);
    if (!socket)
        return;
    socket->setReadBufferSize(kReadBufferBytes);
    auto *exchange = new Exchange(socket, *this);
    connect(socket, &QTcpSocket::readyRead, exchange, &Exchange::read);
    exchange->read();
}

void LoopbackEndpoint::makeRoom()
{
    Exchange *idlest = nullptr;
    for (Exchange *exchange : m_exchanges) {
        if (exchange->isUnfinished() && !exchange->hasWaitingBytes()
            && (!idlest || exchange->lastActive() < idlest->lastActive()))
            idlest = exchange;
    }
    if (idlest)
        delete idlest->socket();   // its exchange goes with it
}

} // namespace quillmar::host::wns
