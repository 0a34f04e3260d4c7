#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar::engine {

// Answers one message; only the first answer counts. May be called, or dropped unanswered,
// on any thread: the answer, or the drop, reaches the sender later on the messenger's thread.
using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;
// std::nullopt when no handler was registered for the channel.
using BinaryResponseHandler = std::function<void(std::optional<QByteArray> response)>;

// Named channels between the host and the module. Every handler call and every response
// is delivered later on the event loop, never inside the call that caused it.
class BinaryMessenger : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A response whose context object is gone by then is dropped.
    void send(const QString &channel, const QByteArray &message, BinaryResponseHandler onResponse = {},
              QObject *context = nullptr);
    // An empty handler removes the channel's handler.
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler);
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

    // Joins two ends of the same channels: from then on each end's sends reach the other end's
    // handlers, so both sides can serve a channel of the same name. An end without a peer
    // delivers to its own handlers.
    static void pair(BinaryMessenger &first, BinaryMessenger &second);

private:
    void deliver(const QString &channel, const QByteArray &message, BinaryResponseHandler onResponse);

    QHash<QString, BinaryMessageHandler> m_handlers;
    QPointer<BinaryMessenger> m_peer;
};

} // namespace quillmar::engine
