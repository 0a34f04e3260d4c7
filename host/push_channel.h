#pragma once

#include "window_handle.h"
#include "wns/payload_queue.h"
#include "wns/push_layer.h"

#include "engine/method_channel.h"

#include <atomic>
#include <functional>
#include <memory>

namespace quillmar::host {

// The host's side of "quillmar/wns": joins the push layer to the module. Payloads wait until
// the module says "ready"; at most one channel creation runs at a time, its answer held until
// the push layer's result reaches the window. Everything here runs on the UI thread.
class PushChannel {
public:
    static inline const QString kName = QStringLiteral("quillmar/wns");

    // Sets the channel up: the launch payload is queued first, then pushes are posted to the
    // window and the module's calls are served. Pushes stop reaching the window when this goes.
    PushChannel(engine::BinaryMessenger &messenger, wns::PushLayer &push, std::shared_ptr<WindowHandle> window,
                std::function<void()> bringToFront);
    ~PushChannel();
    PushChannel(const PushChannel &) = delete;
    PushChannel &operator=(const PushChannel &) = delete;

    // A payload that reached the window.
    void DeliverPush(std::string payload);
    // The push layer's answer to the running "createChannel"; dropped when none is pending.
    void AnswerChannelRequest(const wns::ChannelResult &result);

    static engine::EncodableValue ChannelResultToMap(const wns::ChannelResult &result);

private:
    struct PendingChannelAnswer {
        engine::MethodResult answer;
        // Set from the runtime thread when the result could not be posted to the window.
        std::shared_ptr<std::atomic_bool> lost = std::make_shared<std::atomic_bool>(false);
    };

    void HandleWnsCall(const engine::MethodCall &call, const engine::MethodResult &result);
    void CreateChannel(const engine::MethodCall &call, const engine::MethodResult &result);
    engine::EncodableValue Status() const;
    void Ready();
    void SendToModule(const std::string &payload);

    engine::MethodChannel m_channel;
    wns::PushLayer &m_push;
    std::shared_ptr<WindowHandle> m_window;
    std::function<void()> m_bringToFront;
    std::unique_ptr<PendingChannelAnswer> m_pendingChannelAnswer;
    wns::PayloadQueue m_queuedPushes;
    bool m_moduleReady = false;
};

} // namespace quillmar::host
