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
    Exchange(QTcpSocket *socket, const Limits &limits, const Handler &handler)
        : QObject(socket), m_socket(socket), m_handler(handler), m_reader({limits.maxHeadBytes, limits.maxBodyBytes})
    {
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(limits.requestTimeout);
        connect(&m_deadline, &QTimer::timeout, this, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        m_deadline.start();
    }

    void read()
    {
        while (m_socket->bytesAvailable() > 0 && m_reader.state() == HttpRequestReader::State::reading)
            m_reader.feed(m_socket->read(kReadBufferBytes));
        switch (m_reader.state()) {
        case HttpRequestReader::State::failed:
            answer(m_reader.failureStatus());
            return;
        case HttpRequestReader::State::complete:
            answer(m_handler(m_reader.request()));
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
    void answer(int status)
    {
        disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
        m_socket->write(statusLine(status) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        m_socket->disconnectFromHost();
        // A peer that never takes its answer is not waited on longer than for a request.
        m_deadline.start();
    }

    QTcpSocket *m_socket;
    const Handler &m_handler;
    HttpRequestReader m_reader;
    QTimer m_deadline;
    bool m_continued = false;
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
        qCWarning(lcHost, "push endpoint could not accept a connection (errno %d); trying again shortly", error);
    });
}

void LoopbackEndpoint::accept(int descriptor)
{
    auto *socket = platform::adoptConnection<QTcpSocket>(descriptor, this, m_connections, m_limits.maxConnections);
    if (!socket)
        return;
    socket->setReadBufferSize(kReadBufferBytes);
    auto *exchange = new Exchange(socket, m_limits, m_handler);
    connect(socket, &QTcpSocket::readyRead, exchange, &Exchange::read);
    exchange->read();
}

} // namespace quillmar::host::wns
