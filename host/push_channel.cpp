/*
 * Carries pushes and channel requests between the push layer and the module. Work that begins in
 * the push layer's callbacks is posted to the window first and comes back through DeliverPush or
 * AnswerChannelRequest, so the fields are touched on the UI thread alone. A push then goes to the
 * module at once, or waits in the queue until the module has called "ready". A channel request
 * stays pending from CreateChannel until its answer arrives, and a second one is refused
 * meanwhile.
 */
#include "push_channel.h"

#include "private_messages.h"

namespace quillmar::host {
namespace {

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

PushChannel::PushChannel(engine::BinaryMessenger &messenger, wns::PushLayer &push, std::shared_ptr<WindowHandle> window,
                         std::function<void()> bringToFront)
    : m_channel(messenger, kName), m_push(push), m_window(std::move(window)), m_bringToFront(std::move(bringToFront))
{
    // An empty text stands for no launch payload and is not queued.
    if (std::string launchPayload = m_push.TakeLaunchPayload(); !launchPayload.empty())
        m_queuedPushes.push(std::move(launchPayload));
    // Captures the shared window handle and not this object, so a handler call still running while
    // the channel is destroyed touches none of its fields.
    m_push.SetPushHandler([window = m_window](std::string payload) { PostPush(*window, std::move(payload)); });
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResult &result) { HandleWnsCall(call, result); });
}

PushChannel::~PushChannel()
{
    m_push.SetPushHandler(nullptr);
}

void PushChannel::HandleWnsCall(const engine::MethodCall &call, const engine::MethodResult &result)
{
    if (call.method == QLatin1String("status")) {
        result.success(Status());
    } else if (call.method == QLatin1String("closeChannel")) {
        result.success(m_push.CloseChannel());
    } else if (call.method == QLatin1String("bringToFront")) {
        m_bringToFront();
        result.success();
    } else if (call.method == QLatin1String("ready")) {
        // The waiting payloads go out before "ready" is answered, so the module must be able to
        // take "onPush" by the time it makes this call.
        Ready();
        result.success();
    } else if (call.method == QLatin1String("createChannel")) {
        CreateChannel(call, result);
    } else {
        result.notImplemented();
    }
}

engine::EncodableValue PushChannel::Status() const
{
    // "supported" is derived from the error text: it is true exactly when the push layer's last
    // error is empty.
    return engine::EncodableMap{
        {QStringLiteral("supported"), m_push.LastError().empty()},
        {QStringLiteral("error"), text(m_push.LastError())},
        {QStringLiteral("received"), std::int64_t(m_push.ReceivedCount())},
        {QStringLiteral("packaged"), m_push.IsPackaged()},
        {QStringLiteral("runtimeDeployment"), text(m_push.GetRuntimeDeployment())},
    };
}

void PushChannel::Ready()
{
    // Never goes back to false: from here on DeliverPush sends directly, and a repeated "ready"
    // finds no new payloads queued.
    m_moduleReady = true;
    for (const auto &payload : m_queuedPushes.takeAll())
        SendToModule(payload);
}

void PushChannel::CreateChannel(const engine::MethodCall &call, const engine::MethodResult &result)
{
    // A missing argument, one that is not a string and an empty string all end in the same
    // "bad_args" error.
    const auto *remoteIdValue = call.arguments.find(QStringLiteral("remoteId"));
    const auto *remoteId = remoteIdValue ? remoteIdValue->getIf<QString>() : nullptr;
    if (!remoteId || remoteId->isEmpty()) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("remoteId is required"));
        return;
    }
    if (m_pendingChannelAnswer) {
        // While the flag is false the result may still arrive, so the running request keeps its
        // place and the new one gets "busy". Once it is true, AnswerChannelRequest will not be
        // called for that request, and the pending answer would otherwise block the channel for
        // good.
        if (!*m_pendingChannelAnswer->lost) {
            result.error(QStringLiteral("busy"), QStringLiteral("a channel request is already running"));
            return;
        }
        // Its result never reached the window: fail it rather than refuse every later request.
        m_pendingChannelAnswer->answer.success(ChannelResultToMap({false, {}, 0, "channel_failed"}));
        m_pendingChannelAnswer.reset();
    }

    // Stored before the push layer is called, since the callback needs this request's own flag.
    m_pendingChannelAnswer = std::make_unique<PendingChannelAnswer>(PendingChannelAnswer{result});
    // The callback shares ownership of the flag and the window handle, so it can still run after
    // the pending answer or this whole object has gone.
    m_push.CreateChannel(remoteId->toStdString(),
                         [window = m_window, lost = m_pendingChannelAnswer->lost](wns::ChannelResult channelResult) {
                             if (!PostChannelResult(*window, std::move(channelResult)))
                                 *lost = true;
                         });
}

void PushChannel::AnswerChannelRequest(const wns::ChannelResult &result)
{
    if (!m_pendingChannelAnswer)
        return;
    m_pendingChannelAnswer->answer.success(ChannelResultToMap(result));
    // Clearing the pending answer is what lets the next "createChannel" through.
    m_pendingChannelAnswer.reset();
}

void PushChannel::DeliverPush(std::string payload)
{
    if (m_moduleReady)
        SendToModule(payload);
    else
        m_queuedPushes.push(std::move(payload));
}

void PushChannel::SendToModule(const std::string &payload)
{
    m_channel.invokeMethod(QStringLiteral("onPush"), text(payload));
}

engine::EncodableValue PushChannel::ChannelResultToMap(const wns::ChannelResult &result)
{
    // A failed request still answers the call as a success, with "ok" false and the reason in
    // "error"; "uri" and "expiresAt" are then left out, so the module must read "ok" first.
    if (!result.ok)
        return engine::EncodableMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text(result.error)}};
    return engine::EncodableMap{
        {QStringLiteral("ok"), true},
        {QStringLiteral("uri"), text(result.uri)},
        {QStringLiteral("expiresAt"), std::int64_t(result.expiresAt)},
    };
}

} // namespace quillmar::host
