#pragma once

#include "push_runtime.h"

#include <QtGlobal>

#include <chrono>
#include <memory>

class QObject;
class QThread;

namespace quillmar::host::wns {

struct LoopbackChannels;
class LoopbackEndpoint;

// The push runtime of this machine, in place of the push service. Registering starts an HTTP
// endpoint on 127.0.0.1 on a thread of its own; each channel's URI names that endpoint with a
// random 128-bit token in its path. A raw notification POSTed to a live channel's URI is a
// push received, delivered on the endpoint's thread. A wrong token, a closed or expired
// channel, another notification type or a body over 5 KB is refused and delivers nothing;
// the endpoint reads no more of a request than it would accept.
// A push never starts a stopped program here.
class LoopbackPushRuntime final : public PushRuntime {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr qsizetype kMaxPayloadBytes = 5 * 1024;
    static constexpr std::chrono::hours kChannelLifetime{30 * 24};

    explicit LoopbackPushRuntime(Clock clock = [] { return std::chrono::system_clock::now(); });
    ~LoopbackPushRuntime() override;

    bool isSupported() override { return true; }
    EventToken addPushReceived(PushReceivedHandler handler) override;
    void removePushReceived(EventToken token) override;
    void registerForPush() override;
    void unregisterForPush() override;
    void createChannelAsync(const Guid &remoteId, ChannelCompletion onCompleted) override;

    int activationKind() override { return kActivationKindLaunch; }
    std::string activationPayload() override { return {}; }

    DeploymentResult deploymentStatus() override { return {kDeploymentStatusOk, 0}; }
    DeploymentResult initializeDeployment() override { return {kDeploymentStatusOk, 0}; }

private:
    static constexpr int kActivationKindLaunch = 0;

    void stopEndpoint();

    std::shared_ptr<LoopbackChannels> m_channels;
    std::unique_ptr<QThread> m_thread;
    // Lives on the endpoint's thread; the endpoint is made and destroyed there.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<LoopbackEndpoint> m_endpoint;
    quint16 m_port = 0;
};

} // namespace quillmar::host::wns
