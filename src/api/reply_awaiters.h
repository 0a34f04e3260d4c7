#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

namespace quillmar {

// A QNetworkReply may still be inside one of its own signals when its call ends.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Resumes when the reply's status line and headers have arrived or the reply has finished
// (true), or when the limit passes first (false).
class HeadAwaiter {
public:
    HeadAwaiter(QNetworkReply *reply, std::chrono::milliseconds limit) : m_reply(reply), m_limit(limit) {}

    bool await_ready() const
    {
        return m_reply->isFinished() || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_awaiting = awaiting;
        m_context = std::make_unique<QObject>();
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_context.get(), [this] { finish(true); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), [this] { finish(true); });
        QTimer::singleShot(m_limit, Qt::PreciseTimer, m_context.get(), [this] { finish(false); });
    }

    bool await_resume() const { return m_arrived; }

private:
    void finish(bool arrived)
    {
        if (!m_awaiting)
            return;
        m_arrived = arrived;
        // Resuming ends this awaiter's life; nothing here may be touched afterwards.
        std::exchange(m_awaiting, {}).resume();
    }

    QNetworkReply *m_reply;
    std::chrono::milliseconds m_limit;
    std::unique_ptr<QObject> m_context;   // ends every connection when the awaiter goes
    std::coroutine_handle<> m_awaiting;
    bool m_arrived = true;
};

// Resumes from the reply's own finished signal. Waiting through a queued signal instead would
// leave a reply aborted as the program ends suspended for good, holding its HTTP client.
class FinishAwaiter {
public:
    explicit FinishAwaiter(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const { return m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_awaiting = awaiting;
        m_context = std::make_unique<QObject>();
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), [this] {
            // Resuming ends this awaiter's life; nothing here may be touched afterwards.
            if (m_awaiting)
                std::exchange(m_awaiting, {}).resume();
        });
    }

    void await_resume() const {}

private:
    QNetworkReply *m_reply;
    std::unique_ptr<QObject> m_context;   // ends the connection when the awaiter goes
    std::coroutine_handle<> m_awaiting;
};

} // namespace quillmar
