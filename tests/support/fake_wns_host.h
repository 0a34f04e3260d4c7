#pragma once

#include "engine/method_channel.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace quillmar::test {

// The host's side of "quillmar/wns" on the host end of a paired messenger: answers the
// module's calls as the host does, holds pushes until "ready", and lets a test push.
class FakeWnsHost {
public:
    explicit FakeWnsHost(engine::BinaryMessenger &hostMessenger, bool registerNow = true)
        : m_channel(hostMessenger, QStringLiteral("quillmar/wns"))
    {
        if (registerNow)
            registerChannel();
    }

    void registerChannel()
    {
        m_channel.setMethodCallHandler(
            [this](const engine::MethodCall &call, const engine::MethodResult &result) { handle(call, result); });
    }

    // A channel map that "createChannel" answers: ok with the address and an expiry.
    static engine::EncodableValue channel(const QString &uri, std::int64_t expiresAt = 1'767'225'600'000)
    {
        return engine::EncodableMap{{QStringLiteral("ok"), true},
                                    {QStringLiteral("uri"), uri},
                                    {QStringLiteral("expiresAt"), expiresAt}};
    }

    static engine::EncodableValue channelFailure(const QString &error)
    {
        return engine::EncodableMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
    }

    // Delivered at once after "ready", else held until it comes, oldest first.
    void push(const engine::EncodableValue &payload)
    {
        if (ready)
            deliver(payload);
        else
            m_held.push_back(payload);
    }

    // "status"
    bool supported = true;
    QString statusError;
    // "createChannel": answered with the next scripted reply, else with the standing one.
    engine::EncodableValue channelReply = channel(QStringLiteral("https://push.example/channel/1"));
    std::deque<engine::MethodResponse> channelReplies;
    // "createChannel" is held unanswered until the test drops it, as a window being destroyed does.
    bool holdChannelRequests = false;
    void dropHeldChannelRequest() { m_heldChannelRequest.reset(); }
    // A method named here answers this error instead.
    std::optional<std::pair<QString, engine::MethodError>> failure;

    bool ready = false;
    QStringList calls;                  // method names, in order
    QList<engine::EncodableValue> remoteIds;   // "remoteId" of each "createChannel"
    int pushesAnswered = 0;             // "onPush" calls the module has answered

private:
    void handle(const engine::MethodCall &call, const engine::MethodResult &result)
    {
        calls.append(call.method);
        if (failure && failure->first == call.method) {
            result.error(failure->second.code, failure->second.message);
            return;
        }
        if (call.method == QLatin1String("status")) {
            result.success(engine::EncodableMap{{QStringLiteral("supported"), supported},
                                                {QStringLiteral("error"), statusError},
                                                {QStringLiteral("received"), std::int64_t{0}},
                                                {QStringLiteral("packaged"), false},
                                                {QStringLiteral("runtimeDeployment"), QString()}});
        } else if (call.method == QLatin1String("closeChannel")) {
            result.success(true);
        } else if (call.method == QLatin1String("bringToFront")) {
            result.success();
        } else if (call.method == QLatin1String("ready")) {
            ready = true;
            while (!m_held.empty()) {
                deliver(m_held.front());
                m_held.pop_front();
            }
            result.success();
        } else if (call.method == QLatin1String("createChannel")) {
            const engine::EncodableValue *remoteId = call.arguments.find(QStringLiteral("remoteId"));
            remoteIds.append(remoteId ? *remoteId : engine::EncodableValue());
            if (holdChannelRequests) {
                m_heldChannelRequest = result;
                return;
            }
            if (channelReplies.empty()) {
                result.success(channelReply);
                return;
            }
            const engine::MethodResponse reply = channelReplies.front();
            channelReplies.pop_front();
            answer(result, reply);
        } else {
            result.notImplemented();
        }
    }

    static void answer(const engine::MethodResult &result, const engine::MethodResponse &reply)
    {
        if (const auto *success = std::get_if<engine::MethodSuccess>(&reply))
            result.success(success->value);
        else if (const auto *error = std::get_if<engine::MethodError>(&reply))
            result.error(error->code, error->message);
        else
            result.notImplemented();
    }

    void deliver(const engine::EncodableValue &payload)
    {
        m_channel.invokeMethod(QStringLiteral("onPush"), payload,
                               [this](const engine::MethodResponse &) { ++pushesAnswered; }, &m_context);
    }

    engine::MethodChannel m_channel;
    QObject m_context;   // answers that arrive after this host is gone are dropped
    std::deque<engine::EncodableValue> m_held;
    std::optional<engine::MethodResult> m_heldChannelRequest;
};

} // namespace quillmar::test
