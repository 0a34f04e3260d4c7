#include "method_channel.h"

#include <QThread>

#include <coroutine>
#include <optional>

namespace quillmar::engine {

MethodResult::MethodResult(BinaryReply reply) : m_reply(std::make_shared<const BinaryReply>(std::move(reply))) {}

void MethodResult::success(const EncodableValue &value) const
{
    (*m_reply)(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const QString &code, const QString &message, const EncodableValue &details) const
{
    (*m_reply)(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() const
{
    (*m_reply)(QByteArray());
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    if (m_hasHandler)
        m_messenger.setMessageHandler(m_name, {});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    m_hasHandler = bool(handler);
    if (!handler) {
        m_messenger.setMessageHandler(m_name, {});
        return;
    }
    m_messenger.setMessageHandler(m_name, [handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
        const MethodResult result(std::move(reply));
        MethodCall call;
        try {
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const CodecError &error) {
            result.error(QStringLiteral("malformed_call"), QString::fromUtf8(error.what()));
            return;
        }
        handler(call, result);
    });
}

void MethodChannel::invokeMethod(const QString &method, const EncodableValue &arguments,
                                 MethodResponseHandler onResponse, QObject *context)
{
    BinaryResponseHandler decode;
    if (onResponse) {
        decode = [onResponse = std::move(onResponse)](std::optional<QByteArray> bytes) {
            if (!bytes) {
                onResponse(ChannelNotRegistered{});
                return;
            }
            MethodResponse response;
            try {
                response = StandardMethodCodec::decodeEnvelope(*bytes);
            } catch (const CodecError &error) {
                response = MethodError{QStringLiteral("malformed_reply"), QString::fromUtf8(error.what()), {}};
            }
            // Outside the try: whatever the handler throws must not answer it a second time.
            onResponse(std::move(response));
        };
    }
    m_messenger.send(m_name, StandardMethodCodec::encodeMethodCall({method, arguments}), std::move(decode), context);
}

namespace {

// Resumes the awaiting coroutine exactly once: with the answer, or, when the answer is dropped
// (the caller's context, the messenger or the answering side went away), as if no handler had
// served the channel, so that no waiting frame is left behind. Answers always come later on the
// event loop, so the coroutine is suspended by then. A drop on another thread (a worker letting
// go of an answer once the messenger is gone) cannot resume the coroutine where it belongs, so
// the frame is left suspended rather than run on the wrong thread.
class CallCompletion {
public:
    CallCompletion(std::coroutine_handle<> waiting, std::optional<MethodResponse> &slot)
        : m_waiting(waiting), m_slot(slot), m_thread(QThread::currentThread())
    {
    }
    CallCompletion(const CallCompletion &) = delete;
    CallCompletion &operator=(const CallCompletion &) = delete;
    ~CallCompletion()
    {
        if (!m_done && QThread::currentThread() == m_thread)
            complete(ChannelNotRegistered{});
    }

    void complete(MethodResponse response)
    {
        m_done = true;
        m_slot = std::move(response);
        m_waiting.resume();
    }

private:
    std::coroutine_handle<> m_waiting;
    std::optional<MethodResponse> &m_slot;
    QThread *m_thread;
    bool m_done = false;
};

struct ResponseAwaiter {
    MethodChannel &channel;
    QString method;
    EncodableValue arguments;
    QObject *context;
    std::optional<MethodResponse> response;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto completion = std::make_shared<CallCompletion>(awaiting, response);
        channel.invokeMethod(
            method, arguments, [completion](MethodResponse answer) { completion->complete(std::move(answer)); },
            context);
    }
    MethodResponse await_resume() { return std::move(*response); }
};

} // namespace

QCoro::Task<MethodResponse> MethodChannel::call(QString method, EncodableValue arguments, QObject *context)
{
    // A named awaiter: g++ 12 mishandles temporaries inside co_await expressions.
    ResponseAwaiter awaiter{*this, std::move(method), std::move(arguments), context, std::nullopt};
    MethodResponse response = co_await awaiter;
    co_return response;
}

} // namespace quillmar::engine
