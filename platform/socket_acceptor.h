#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>

namespace quillmar::platform {

// Accepts the connections of a listening socket that it owns. Qt's servers either close
// their socket or keep trying at full speed when accepting fails for want of file handles;
// this one pauses and tries again a little later, so the socket keeps listening.
class SocketAcceptor final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRetryDelay{250};

    // Takes the listening, non-blocking socket `descriptor`; a negative one accepts nothing.
    explicit SocketAcceptor(int descriptor, std::chrono::milliseconds retryDelay = kRetryDelay,
                            QObject *parent = nullptr);
    ~SocketAcceptor() override;

    int descriptor() const { return m_descriptor; }

signals:
    // A new connection's descriptor, non-blocking and closed on exec; the receiver owns it.
    void accepted(int descriptor);
    // Accepting failed for want of resources; it is tried again after each delay until it
    // works, and this is said once until then.
    void acceptFailed(int error);

private:
    void acceptPending();
    void resume();

    int m_descriptor;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    bool m_starved = false;   // accepting fails for want of resources, and that was said
};

// Closes an accepted descriptor that no socket takes.
void closeAccepted(int descriptor);

// Makes an accepted descriptor a socket of type `Socket` owned by `owner`; `live` counts the
// sockets so made until each is destroyed, which it is once disconnected. At `limit` live
// sockets, or when the socket refuses the descriptor, the descriptor is closed: null.
template <typename Socket>
Socket *adoptConnection(int descriptor, QObject *owner, int &live, int limit)
{
    if (live >= limit) {
        closeAccepted(descriptor);
        return nullptr;
    }
    auto *socket = new Socket(owner);
    if (!socket->setSocketDescriptor(descriptor)) {
        closeAccepted(descriptor);
        delete socket;
        return nullptr;
    }
    ++live;
    QObject::connect(socket, &QObject::destroyed, owner, [&live] { --live; });
    QObject::connect(socket, &Socket::disconnected, socket, &QObject::deleteLater);
    return socket;
}

} // namespace quillmar::platform
