#pragma once

#include "push_runtime.h"

namespace quillmar::host::wns {

// The push runtime on Windows: the Windows App SDK's push notification manager, app instance
// and deployment manager, through their C++/WinRT projection. Windows runtime errors are
// thrown as RuntimeError with their HRESULT.
class AppSdkPushRuntime final : public PushRuntime {
public:
    bool isSupported() override;
    EventToken addPushReceived(PushReceivedHandler handler) override;
    void removePushReceived(EventToken token) override;
    void registerForPush() override;
    void unregisterForPush() override;
    void createChannelAsync(const Guid &remoteId, ChannelCompletion onCompleted) override;
    int activationKind() override;
    std::string activationPayload() override;
    DeploymentResult deploymentStatus() override;
    DeploymentResult initializeDeployment() override;
};

} // namespace quillmar::host::wns
