#include "binary_messenger.h"

#include <QPointer>

#include <atomic>
#include <memory>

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

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, BinaryResponseHandler onResponse)
{
    const auto handler = m_handlers.constFind(channel);
    if (handler == m_handlers.cend()) {
        if (onResponse)
            onResponse(std::nullopt);
        return;
    }

    auto answered = std::make_shared<std::atomic_bool>(false);
    BinaryReply reply = [messenger = QPointer<BinaryMessenger>(this), answered, onResponse](const QByteArray &bytes) {
        if (answered->exchange(true) || !onResponse)
            return;
        QMetaObject::invokeMethod(
            messenger.data(), [onResponse, bytes] { onResponse(bytes); }, Qt::QueuedConnection);
    };
    // A copy, so that a handler which replaces itself keeps running safely.
    const BinaryMessageHandler current = *handler;
    current(message, std::move(reply));
}

} // namespace quillmar::engine
