#include "loopback_push_runtime.h"

#include "loopback_endpoint.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QThread>

#include <map>
#include <mutex>
#include <vector>

namespace quillmar::host::wns {

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// E_ILLEGAL_METHOD_CALL: a channel was asked for before registering.
constexpr Status kStatusNotRegistered = static_cast<Status>(0x8000000Eu);
// E_FAIL: the endpoint could not listen.
constexpr Status kStatusFailed = static_cast<Status>(0x80004005u);

// Four random 32-bit words are 16 bytes, written as 32 lower-case hexadecimal digits, so the token
// needs no escaping in a URI.
QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// Channels are found by a digest of their token, so that how long a lookup takes tells a
// caller nothing about the tokens it has not guessed.
QByteArray tokenKey(QByteArrayView token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// Cuts to whole milliseconds first, so PushLayer's division gets the same milliseconds back: 1000
// ms after 1970 becomes 10000000 + 116444736000000000 ticks.
std::int64_t ticksOf(TimePoint time)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return milliseconds.count() * kTicksPerMillisecond + kUnixEpochTicks;
}

// The service's notification types are named by this header; only raw ones reach the program.
bool isRawNotification(const HttpRequest &request)
{
    // The first header of that name decides; its name matches in any case, its value only exactly.
    for (const auto &[name, value] : request.headers) {
        if (name.compare("X-WNS-Type", Qt::CaseInsensitive) == 0)
            return value == "wns/raw";
    }
    // A request without the header counts as raw.
    return true;
}

// The token of a channel URI's path "/wns/<token>"; null for any other path.
QByteArray tokenIn(const QByteArray &target)
{
    static const QByteArray prefix = QByteArrayLiteral("/wns/");
    const qsizetype query = target.indexOf('?');
    QByteArray path = query < 0 ? target : target.left(query);
    if (!path.startsWith(prefix))
        return {};
    path.remove(0, prefix.size());
    // For "/wns/ab12?x=1" this gives "ab12". A bare "/wns/" leaves an empty token, which receive
    // refuses just like a null one.
    return path.contains('/') ? QByteArray() : path;
}

enum HttpStatus : int {
    ok = 200,
    badRequest = 400,
    notFound = 404,
    methodNotAllowed = 405,
    gone = 410,
};

class LoopbackPushArguments final : public PushArguments {
public:
    explicit LoopbackPushArguments(std::string payload) : m_payload(std::move(payload)) {}
    std::string payload() const override { return m_payload; }

private:
    std::string m_payload;
};

} // namespace

// The live channels and the push handlers, shared by the runtime, its channels and the
// endpoint's thread.
struct LoopbackChannels {
    explicit LoopbackChannels(LoopbackPushRuntime::Clock clock) : clock(std::move(clock)) {}

    // The endpoint has read the request within its limits, the body's size included.
    int receive(const HttpRequest &request)
    {
        const QByteArray token = tokenIn(request.target);
        // Copied under the lock and called after it is released, so a handler may itself add or
        // remove handlers without deadlock. A handler removed after the copy still gets this push.
        std::vector<PushRuntime::PushReceivedHandler> targets;
        {
            const std::lock_guard lock(mutex);
            const auto channel = live.find(tokenKey(token));
            if (token.isEmpty() || channel == live.end())
                return notFound;
            // The expiry instant itself already counts as expired. The first request from then on
            // gets 410 and removes the entry, so later ones get 404.
            if (clock() >= channel->second) {
                live.erase(channel);
                return gone;
            }
            for (const auto &[handlerToken, handler] : handlers)
                targets.push_back(handler);
        }
        // Checked after the token, so that a request without a live one learns only 404 or 410,
        // whatever its method or type.
        if (request.method != "POST")
            return methodNotAllowed;
        if (!isRawNotification(request))
            return badRequest;

        const LoopbackPushArguments arguments(request.body.toStdString());
        for (const auto &handler : targets)
            handler(arguments);
        return ok;
    }

    void close(const QString &token)
    {
        const std::lock_guard lock(mutex);
        live.erase(tokenKey(token.toLatin1()));
    }

    const LoopbackPushRuntime::Clock clock;
    std::mutex mutex;
    std::map<QByteArray, TimePoint> live;   // digest of the token → expiry
    std::map<PushRuntime::EventToken, PushRuntime::PushReceivedHandler> handlers;
    PushRuntime::EventToken lastHandlerToken = 0;
};

namespace {

// Releasing this object leaves its URI live; close removes the entry, and does nothing when it is
// already gone.
class LoopbackChannel final : public RuntimeChannel {
public:
    LoopbackChannel(std::shared_ptr<LoopbackChannels> channels, QString token, std::string uri, TimePoint expiry)
        : m_channels(std::move(channels)), m_token(std::move(token)), m_uri(std::move(uri)), m_expiry(expiry)
    {
    }

    std::string uri() const override { return m_uri; }
    std::int64_t expirationTicks() const override { return ticksOf(m_expiry); }
    void close() override { m_channels->close(m_token); }

private:
    std::shared_ptr<LoopbackChannels> m_channels;
    QString m_token;
    std::string m_uri;
    TimePoint m_expiry;
};

class CompletedChannelOperation final : public ChannelOperation {
public:
    explicit CompletedChannelOperation(std::shared_ptr<RuntimeChannel> channel) : m_channel(std::move(channel)) {}

    Status errorCode() const override { return 0; }
    int channelStatus() const override { return kChannelStatusCompletedSuccess; }
    std::shared_ptr<RuntimeChannel> channel() const override { return m_channel; }
    Status extendedError() const override { return 0; }

private:
    std::shared_ptr<RuntimeChannel> m_channel;
};

} // namespace

LoopbackPushRuntime::LoopbackPushRuntime(Clock clock) : m_channels(std::make_shared<LoopbackChannels>(std::move(clock)))
{
}

LoopbackPushRuntime::~LoopbackPushRuntime()
{
    stopEndpoint();
}

PushRuntime::EventToken LoopbackPushRuntime::addPushReceived(PushReceivedHandler handler)
{
    const std::lock_guard lock(m_channels->mutex);
    const EventToken token = ++m_channels->lastHandlerToken;
    m_channels->handlers.emplace(token, std::move(handler));
    return token;
}

void LoopbackPushRuntime::removePushReceived(EventToken token)
{
    const std::lock_guard lock(m_channels->mutex);
    m_channels->handlers.erase(token);
}

void LoopbackPushRuntime::registerForPush()
{
    if (m_thread)
        return;
    // The socket listens at once, here, so its address is known and connections wait in its
    // backlog; the endpoint's thread starts serving them without anyone waiting for it.
    quint16 port = 0;
    // Tried before any member is set, so a failure leaves the runtime unregistered and registering
    // can be tried again.
    const int descriptor = LoopbackEndpoint::listenOnLoopback(port);
    if (descriptor < 0)
        throw RuntimeError(kStatusFailed);
    m_port = port;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("push endpoint"));
    m_context = std::make_unique<QObject>();
    m_context->moveToThread(m_thread.get());
    m_thread->start();

    // The endpoint is made on the thread that runs it, as a QObject belongs to the thread that
    // creates it. Capturing this relies on stopEndpoint waiting for that thread before the members
    // go.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, channels = m_channels, descriptor] {
            LoopbackEndpoint::Limits limits;
            limits.maxBodyBytes = kMaxPayloadBytes;
            m_endpoint = std::make_unique<LoopbackEndpoint>(
                [channels](const HttpRequest &request) { return channels->receive(request); }, limits);
            m_endpoint->serve(descriptor);
        },
        Qt::QueuedConnection);
}

void LoopbackPushRuntime::unregisterForPush()
{
    stopEndpoint();
}

void LoopbackPushRuntime::stopEndpoint()
{
    if (!m_thread)
        return;
    // Waits until the endpoint is destroyed on its own thread. Calls posted to m_context run in
    // order, so a stop right after registering still finds the endpoint already made. Calling this
    // from the endpoint's thread, as from a push handler or a channel completion, would deadlock.
    QMetaObject::invokeMethod(m_context.get(), [this] { m_endpoint.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Completions still queued on the endpoint go with it, uncalled.
    m_context.reset();
    m_thread.reset();
    m_port = 0;
    // With the thread finished no request can be running. Old URIs stay dead after registering
    // again, while the handlers remain.
    const std::lock_guard lock(m_channels->mutex);
    m_channels->live.clear();
}

void LoopbackPushRuntime::createChannelAsync(const Guid &, ChannelCompletion onCompleted)
{
    if (!m_thread)
        throw RuntimeError(kStatusNotRegistered);
    const QString token = newToken();
    const TimePoint expiry = m_channels->clock() + kChannelLifetime;
    const std::string uri = QStringLiteral("http://127.0.0.1:%1/wns/%2").arg(m_port).arg(token).toStdString();
    {
        // Made live before the completion is posted, so a push sent as soon as the URI is known
        // finds its channel.
        const std::lock_guard lock(m_channels->mutex);
        m_channels->live.emplace(tokenKey(token.toLatin1()), expiry);
    }
    auto channel = std::make_shared<LoopbackChannel>(m_channels, token, uri, expiry);
    QMetaObject::invokeMethod(
        m_context.get(),
        [channel = std::move(channel), onCompleted = std::move(onCompleted)] {
            onCompleted(CompletedChannelOperation(channel), AsyncStatus::completed);
        },
        Qt::QueuedConnection);
}

} // namespace quillmar::host::wns
