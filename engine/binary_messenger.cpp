#include "binary_messenger.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <utility>

namespace quillmar::engine {

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryResponseHandler onResponse,
                           QObject *context)
{
    if (context) {
        onResponse = [guard = QPointer<QObject>(context), inner = std::move(onResponse)](auto response) {
            if (guard && inner)
                inner(std::move(response));
        };
    }
    const QPointer<BinaryMessenger> receiver = m_peer ? m_peer.data() : this;
    QMetaObject::invokeMethod(
        this,
        [receiver, channel, message, onResponse = std::move(onResponse)] {
            if (receiver)
                receiver->deliver(channel, message, onResponse);
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::pair(BinaryMessenger &first, BinaryMessenger &second)
{
    first.m_peer = &second;
    second.m_peer = &first;
}

void BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

namespace {

// The response handler of one delivered message, shared by the copies of its reply. Whether it
// is answered or dropped unanswered, on whatever thread, the handler is called or let go later
// on the messenger's thread: letting it go may resume a caller that waits for the answer.
class PendingReply {
public:
    PendingReply(QPointer<BinaryMessenger> messenger, BinaryResponseHandler onResponse)
        : m_messenger(std::move(messenger)), m_onResponse(std::move(onResponse))
    {
    }
    PendingReply(const PendingReply &) = delete;
    PendingReply &operator=(const PendingReply &) = delete;
    ~PendingReply()
    {
        if (m_onResponse)
            QMetaObject::invokeMethod(
                m_messenger.data(), [dropped = std::exchange(m_onResponse, {})] {}, Qt::QueuedConnection);
    }

    void answer(const QByteArray &bytes)
    {
        if (m_answered.exchange(true) || !m_onResponse)
            return;
        QMetaObject::invokeMethod(
            m_messenger.data(), [onResponse = std::exchange(m_onResponse, {}), bytes] { onResponse(bytes); },
            Qt::QueuedConnection);
    }

private:
    QPointer<BinaryMessenger> m_messenger;
    std::atomic_bool m_answered{false};
    BinaryResponseHandler m_onResponse;
};

} // namespace

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, BinaryResponseHandler onResponse)
{
    const auto handler = m_handlers.constFind(channel);
    if (handler == m_handlers.cend()) {
        if (onResponse)
            onResponse(std::nullopt);
        return;
    }

    auto pending = std::make_shared<PendingReply>(QPointer<BinaryMessenger>(this), std::move(onResponse));
    BinaryReply reply = [pending](const QByteArray &bytes) { pending->answer(bytes); };
    // A copy, so that a handler which replaces itself keeps running safely.
    const BinaryMessageHandler current = *handler;
    current(message, std::move(reply));
}

} // namespace quillmar::engine
