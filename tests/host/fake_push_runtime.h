/*
 * Provides fakes for the push runtime and its neighbours, so that host code can be driven through
 * success and failure. A test sets public fields to choose the answers; an exception_ptr field
 * left null means success, and a set one is rethrown on every call until it is cleared. The
 * bootstrapper and the runtime write to a CallLog that must outlive them; sharing one gives the
 * order across both. Channel requests and the push handler are stored, and the test fires them
 * itself with completeChannelRequest() and receive().
 */
#pragma once

#include "wns/push_runtime.h"
#include "system/package_identity.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::test {

// The calls that fakes at the host's seams saw, in order, from any thread.
class CallLog {
public:
    void add(std::string call)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    std::vector<std::string> calls() const
    {
        // Returns a copy, so a test can compare it while other threads go on adding.
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class FakeBootstrapper final : public host::wns::RuntimeBootstrapper {
public:
    explicit FakeBootstrapper(CallLog &log) : m_log(log) {}

    host::wns::Status initialize() override
    {
        m_log.add("bootstrap");
        return result;
    }
    void shutdown() override
    {
        // Logged before the throw, so a shutdown that fails still shows in the order of calls.
        m_log.add("bootstrap shutdown");
        if (shutdownFailure)
            std::rethrow_exception(shutdownFailure);
    }

    host::wns::Status result = 0;
    std::exception_ptr shutdownFailure;

private:
    CallLog &m_log;
};

class FakePackageIdentity final : public host::PackageIdentity {
public:
    bool isPackaged() override { return packaged; }

    bool packaged = false;
};

class FakePushArguments final : public host::wns::PushArguments {
public:
    explicit FakePushArguments(std::optional<std::string> payload) : m_payload(std::move(payload)) {}

    std::string payload() const override
    {
        // nullopt stands for a payload that cannot be read; an empty string is an ordinary
        // payload.
        if (!m_payload)
            throw host::wns::RuntimeError(static_cast<host::wns::Status>(0x80070057u));
        return *m_payload;
    }

private:
    std::optional<std::string> m_payload;
};

class FakeChannel final : public host::wns::RuntimeChannel {
public:
    std::string uri() const override
    {
        if (uriFailure)
            std::rethrow_exception(uriFailure);
        return address;
    }
    std::int64_t expirationTicks() const override { return ticks; }
    void close() override
    {
        // Counted before the throw, so closes holds attempts, failed ones included.
        ++closes;
        if (closeFailure)
            std::rethrow_exception(closeFailure);
    }

    std::string address = "https://push.example/channel/1";
    // Ticks are 100 ns since 1601: 13537929600 s, less the 11644473600 s up to 1970, leaves
    // 1893456000 s of Unix time.
    std::int64_t ticks = 135379296000000000;   // 2030-01-01 00:00:00 UTC
    std::exception_ptr uriFailure;
    std::exception_ptr closeFailure;
    int closes = 0;
};

class FakeChannelOperation final : public host::wns::ChannelOperation {
public:
    host::wns::Status errorCode() const override { return error; }
    int channelStatus() const override { return status; }
    std::shared_ptr<host::wns::RuntimeChannel> channel() const override { return result; }
    host::wns::Status extendedError() const override { return extended; }

    host::wns::Status error = 0;
    int status = host::wns::kChannelStatusCompletedSuccess;
    // Kept as a FakeChannel and shared with whoever calls channel(), so the test can set its
    // failures and read closes afterwards. Null makes an operation that has no channel.
    std::shared_ptr<FakeChannel> result = std::make_shared<FakeChannel>();
    host::wns::Status extended = 0;
};

// A push runtime whose every step can fail; channel requests wait until the test completes them.
class FakePushRuntime final : public host::wns::PushRuntime {
public:
    explicit FakePushRuntime(CallLog &log) : m_log(log) {}

    bool isSupported() override
    {
        m_log.add("is supported");
        if (supportFailure)
            std::rethrow_exception(supportFailure);
        return supported;
    }
    EventToken addPushReceived(PushReceivedHandler handler) override
    {
        m_log.add("add push handler");
        const std::lock_guard lock(m_mutex);
        // One handler is held: a second registration replaces the first and gets the same token.
        m_handler = std::move(handler);
        return 7;
    }
    void removePushReceived(EventToken token) override
    {
        // The handler stays in m_handler, so receive() can still deliver a push after the removal.
        // shutdownFailure is shared with unregisterForPush(), so setting it fails both.
        m_log.add("remove push handler " + std::to_string(token));
        if (shutdownFailure)
            std::rethrow_exception(shutdownFailure);
    }
    void registerForPush() override
    {
        m_log.add("register");
        if (registerFailure)
            std::rethrow_exception(registerFailure);
    }
    void unregisterForPush() override
    {
        m_log.add("unregister");
        if (shutdownFailure)
            std::rethrow_exception(shutdownFailure);
    }
    void createChannelAsync(const host::wns::Guid &remoteId, ChannelCompletion onCompleted) override
    {
        m_log.add("create channel");
        if (channelRequestFailure)
            std::rethrow_exception(channelRequestFailure);
        // A refused request has thrown by now, so it is logged but takes no index. The log's lock
        // is already released here, so the two mutexes are not held together.
        const std::lock_guard lock(m_mutex);
        m_requests.push_back({remoteId, std::move(onCompleted)});
    }
    int activationKind() override { return activation; }
    std::string activationPayload() override
    {
        if (!launchPayload)
            throw host::wns::RuntimeError(static_cast<host::wns::Status>(0x80004002u));
        return *launchPayload;
    }
    host::wns::DeploymentResult deploymentStatus() override
    {
        if (deploymentFailure)
            std::rethrow_exception(deploymentFailure);
        return deployment;
    }
    host::wns::DeploymentResult initializeDeployment() override { return deploymentInitialized; }

    // A push arriving on the runtime's thread; nullopt when its payload cannot be read.
    void receive(std::optional<std::string> payload)
    {
        // The handler is copied under the lock and called outside it: std::mutex is not recursive,
        // so a handler that calls back into this fake could otherwise deadlock. addPushReceived()
        // must have come first. The arguments live only until the handler returns.
        PushReceivedHandler handler;
        {
            const std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        handler(FakePushArguments(std::move(payload)));
    }

    std::size_t channelRequests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests.size();
    }
    host::wns::Guid requestedRemoteId(std::size_t index) const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests.at(index).remoteId;
    }
    void completeChannelRequest(std::size_t index, const FakeChannelOperation &operation,
                                host::wns::AsyncStatus status = host::wns::AsyncStatus::completed)
    {
        ChannelCompletion completion;
        {
            const std::lock_guard lock(m_mutex);
            // Copied, not moved out, so indices stay stable and a test can complete the same
            // request twice. An index without a request throws std::out_of_range.
            completion = m_requests.at(index).onCompleted;
        }
        completion(operation, status);
    }

    // The public fields are read without m_mutex, so they must be set before another thread uses
    // the fake.
    bool supported = true;
    std::exception_ptr supportFailure;
    std::exception_ptr registerFailure;
    std::exception_ptr channelRequestFailure;
    std::exception_ptr shutdownFailure;
    std::exception_ptr deploymentFailure;
    int activation = 0;
    std::optional<std::string> launchPayload;
    host::wns::DeploymentResult deployment{host::wns::kDeploymentStatusOk, 0};
    host::wns::DeploymentResult deploymentInitialized{host::wns::kDeploymentStatusOk, 0};

private:
    struct Request {
        host::wns::Guid remoteId;
        ChannelCompletion onCompleted;
    };

    CallLog &m_log;
    mutable std::mutex m_mutex;
    PushReceivedHandler m_handler;
    std::vector<Request> m_requests;
};

// A status as the runtime raises it.
inline std::exception_ptr runtimeFailure(std::uint32_t status)
{
    // Takes the unsigned value so that a code with its top bit set can be passed without a cast.
    return std::make_exception_ptr(host::wns::RuntimeError(static_cast<host::wns::Status>(status)));
}

inline std::exception_ptr otherFailure()
{
    // A failure that carries no runtime status.
    return std::make_exception_ptr(std::runtime_error("no thread"));
}

} // namespace quillmar::test
