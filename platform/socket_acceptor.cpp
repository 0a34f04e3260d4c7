#include "socket_acceptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quillmar::platform {

SocketAcceptor::SocketAcceptor(int descriptor, std::chrono::milliseconds retryDelay, QObject *parent)
    : QObject(parent), m_descriptor(descriptor)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryDelay);
    if (m_descriptor < 0)
        return;
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SocketAcceptor::acceptPending);
    connect(&m_retry, &QTimer::timeout, this, &SocketAcceptor::resume);
}

SocketAcceptor::~SocketAcceptor()
{
    delete m_notifier;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Runs when the process may have no file handle left, and the sanitizer's check of a dynamic
// type needs one (it probes memory through a pipe): that check stays out of here.
__attribute__((no_sanitize("vptr"))) void SocketAcceptor::acceptPending()
{
    for (;;) {
        const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0) {
            m_starved = false;
            emit accepted(connection);
            continue;
        }
        const int error = errno;
        switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;   // that one connection is gone; the next may be fine
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // The connection waits in the backlog; the socket stays readable, so stop
            // listening to it for a moment instead of spinning.
            m_notifier->setEnabled(false);
            m_retry.start();
            if (!std::exchange(m_starved, true))
                emit acceptFailed(error);
            return;
        default:
            m_starved = false;
            return;   // EAGAIN: nothing more waits
        }
    }
}

// Runs while the process may still have no file handle left: see above.
__attribute__((no_sanitize("vptr"))) void SocketAcceptor::resume()
{
    m_notifier->setEnabled(true);
}

void closeAccepted(int descriptor)
{
    ::close(descriptor);
}

} // namespace quillmar::platform
