#pragma once

#include "http_request_reader.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

// The HTTP endpoint of the loopback push runtime, on 127.0.0.1. Each connection carries one
// request, read within fixed limits and answered with the status the handler gives, then
// closed. It never holds more of a request than it accepts, drops a connection that sends
// nothing soon and a request that is not complete in time, serves a bounded number of
// connections at once (when all are taken, the one idle longest makes room for a new one) and
// keeps listening when accepting fails for want of file handles.
class QTcpSocket;

namespace quillmar::platform {
class SocketAcceptor;
}

namespace quillmar::host::wns {

class LoopbackEndpoint final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qsizetype maxHeadBytes = 8 * 1024;
        qsizetype maxBodyBytes = 5 * 1024;
        std::chrono::milliseconds requestTimeout{5000};
        // A connection that has sent no byte by then is closed.
        std::chrono::milliseconds idleTimeout{1000};
        int maxConnections = 32;
        // How long to wait before accepting again after accepting failed for want of handles.
        std::chrono::milliseconds acceptRetry{250};
    };
    // Answers the HTTP status for a complete request.
    using Handler = std::function<int(const HttpRequest &request)>;

    // A socket listening on 127.0.0.1 at a port of the system's choice, made on any thread
    // (a few system calls, no event loop): its descriptor, or -1; `port` gets the port.
    static int listenOnLoopback(quint16 &port);

    LoopbackEndpoint(Handler handler, Limits limits, QObject *parent = nullptr);
    ~LoopbackEndpoint() override;

    // Serves the connections of a socket from listenOnLoopback, which it then owns.
    void serve(int listeningDescriptor);
    int connectionCount() const { return m_connections; }

private:
    class Exchange;

    void accept(int descriptor);
    // Closes the unfinished connection that has been idle longest, when one may go.
    void makeRoom();

    Handler m_handler;
    Limits m_limits;
    int m_connections = 0;
    std::vector<Exchange *> m_exchanges;
    quint64 m_activity = 0;   // counts what the connections do, so the least recent is known
    platform::SocketAcceptor *m_acceptor = nullptr;
};

} // namespace quillmar::host::wns
