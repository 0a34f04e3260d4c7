#pragma once

#include "runtime_bootstrapper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillmar::host::wns {

// A failure of the push runtime carrying its status, as the Windows runtime raises them.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(Status status) : std::runtime_error("push runtime failure"), m_status(status) {}
    Status status() const { return m_status; }

private:
    Status m_status;
};

// A 128-bit identifier in the layout Windows gives GUIDs.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid &, const Guid &) = default;
};

// 1970-01-01 00:00 UTC in the runtime's ticks of 100 nanoseconds since 1601-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
inline constexpr std::int64_t kTicksPerMillisecond = 10000;

inline constexpr int kActivationKindPush = 5000;
inline constexpr int kDeploymentStatusOk = 1;
inline constexpr int kChannelStatusCompletedSuccess = 2;

// The arguments of one received push. Reading them may throw.
class PushArguments {
public:
    virtual ~PushArguments() = default;
    virtual std::string payload() const = 0;   // the raw bytes, unconverted
};

// A push channel the runtime created. Releasing it does not close it.
class RuntimeChannel {
public:
    virtual ~RuntimeChannel() = default;
    virtual std::string uri() const = 0;                // absolute URI in UTF-8
    virtual std::int64_t expirationTicks() const = 0;   // 100-nanosecond ticks since 1601-01-01 UTC
    virtual void close() = 0;
};

enum class AsyncStatus { completed, canceled, error };

// A finished channel request as its completion sees it. Reading it may throw.
class ChannelOperation {
public:
    virtual ~ChannelOperation() = default;
    virtual Status errorCode() const = 0;   // of a request that did not complete
    virtual int channelStatus() const = 0;
    virtual std::shared_ptr<RuntimeChannel> channel() const = 0;
    virtual Status extendedError() const = 0;
};

struct DeploymentResult {
    int status = 0;
    Status extendedError = 0;
};

// The push services of the runtime: the push notification manager, the app instance's
// activation and the deployment manager. Failures are thrown, as RuntimeError where they
// carry a status.
class PushRuntime {
public:
    using EventToken = std::int64_t;
    using PushReceivedHandler = std::function<void(const PushArguments &arguments)>;
    using ChannelCompletion = std::function<void(const ChannelOperation &operation, AsyncStatus status)>;

    virtual ~PushRuntime() = default;

    virtual bool isSupported() = 0;
    // The handler runs on a runtime thread.
    virtual EventToken addPushReceived(PushReceivedHandler handler) = 0;
    virtual void removePushReceived(EventToken token) = 0;
    virtual void registerForPush() = 0;
    virtual void unregisterForPush() = 0;
    // The completion runs once, normally on a runtime thread.
    virtual void createChannelAsync(const Guid &remoteId, ChannelCompletion onCompleted) = 0;

    virtual int activationKind() = 0;
    // The payload of the push that activated this process.
    virtual std::string activationPayload() = 0;

    virtual DeploymentResult deploymentStatus() = 0;
    virtual DeploymentResult initializeDeployment() = 0;
};

} // namespace quillmar::host::wns
