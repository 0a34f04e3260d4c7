#pragma once

#include "channel_result.h"
#include "payload_queue.h"
#include "push_runtime.h"
#include "system/package_identity.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillmar::host::wns {

// The host's layer over the push service: loads the runtime, registers for push, notes a push
// activation, creates and closes channels and hands every received payload to one replaceable
// handler. It knows nothing of the window or the engine.
//
// Start, channel requests, handler changes and shutdown run on the UI thread; pushes and
// channel completions arrive on runtime threads until Shutdown.
class PushLayer {
public:
    using PushHandler = std::function<void(std::string payload)>;
    using ChannelCallback = std::function<void(ChannelResult result)>;

    PushLayer(RuntimeBootstrapper &bootstrapper, PackageIdentity &package, std::shared_ptr<PushRuntime> runtime);
    // Shuts down what is still running, so that no runtime callback outlives the layer.
    ~PushLayer();
    PushLayer(const PushLayer &) = delete;
    PushLayer &operator=(const PushLayer &) = delete;

    // True when push works; a failure is kept in LastError.
    bool Initialize();
    // The callback is called exactly once: before this returns for failures found at once,
    // else from the runtime's completion.
    void CreateChannel(const std::string &remoteId, ChannelCallback callback);
    bool CloseChannel();
    // An empty handler clears it. Payloads that arrive while no handler is set wait, bounded,
    // and go to the next handler first, in arrival order.
    void SetPushHandler(PushHandler handler);
    std::string TakeLaunchPayload();
    void Shutdown();

    bool LaunchedByPush() const { return m_launchedByPush; }
    bool IsPackaged() const { return m_package.isPackaged(); }
    std::int64_t ReceivedCount() const { return m_receivedCount; }
    const std::string &LastError() const { return m_initError; }
    std::string GetRuntimeDeployment() const;

private:
    struct Deployment {
        mutable std::mutex mutex;
        std::string text;
    };

    void RegisterForPush();
    void ReadActivation();
    void OnPushReceived(const PushArguments &arguments);
    void DispatchPush(std::string payload);
    void OnChannelCreated(const ChannelOperation &operation, AsyncStatus status, const ChannelCallback &callback);
    static void CheckRuntimeDeployment(std::shared_ptr<PushRuntime> runtime, std::shared_ptr<Deployment> deployment);
    static void SetRuntimeDeployment(Deployment &deployment, std::string text);
    static void CompleteWithError(const ChannelCallback &callback, std::string error);

    RuntimeBootstrapper &m_bootstrapper;
    PackageIdentity &m_package;
    std::shared_ptr<PushRuntime> m_runtime;

    bool m_bootstrapped = false;
    bool m_registered = false;
    bool m_launchedByPush = false;
    std::atomic<std::int64_t> m_receivedCount{0};
    PushRuntime::EventToken m_pushReceivedToken = 0;
    std::string m_initError;
    std::string m_launchPayload;

    std::mutex m_channelMutex;
    std::shared_ptr<RuntimeChannel> m_currentChannel;

    std::mutex m_handlerMutex;
    PushHandler m_pushHandler;
    PayloadQueue m_unhandledPushes;

    // Shared with the deployment check, which runs detached and may outlive the layer.
    std::shared_ptr<Deployment> m_deployment = std::make_shared<Deployment>();
};

} // namespace quillmar::host::wns
