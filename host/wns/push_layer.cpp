/*
 * Joins the push runtime to the host's handler and callbacks. Initialize loads the runtime,
 * registers for push and reads a push activation, in that order; when it fails, the kept error
 * text also answers later channel requests. A received push goes through OnPushReceived to
 * DispatchPush, which calls the handler or queues the payload until SetPushHandler brings one. One
 * mutex guards the current channel, another the handler with its queue, as runtime threads reach
 * both. Shutdown may run twice.
 */
#include "push_layer.h"

#include "host_logging.h"
#include "keys/format_status.h"

#include <optional>
#include <string_view>
#include <thread>

namespace quillmar::host::wns {
namespace {

// An empty text gives 0, and more than 16 digits would lose the top ones; parseGuid passes at most
// 12. "1f" goes from 1 to 1 * 16 + 15 = 31.
std::optional<std::uint64_t> parseHex(std::string_view digits)
{
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value << 4 | std::uint64_t(digit);
    }
    return value;
}

// The 8-4-4-4-12 hexadecimal form without braces, the only form the service accepts.
std::optional<Guid> parseGuid(std::string_view text)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    const auto d1 = parseHex(text.substr(0, 8));
    const auto d2 = parseHex(text.substr(9, 4));
    const auto d3 = parseHex(text.substr(14, 4));
    const auto d4 = parseHex(text.substr(19, 4));
    const auto d5 = parseHex(text.substr(24, 12));
    if (!d1 || !d2 || !d3 || !d4 || !d5)
        return std::nullopt;
    Guid guid{std::uint32_t(*d1), std::uint16_t(*d2), std::uint16_t(*d3), {}};
    // The last eight bytes keep the order they are written in: 89ab gives 0x89, 0xab, and
    // 0123456789ab gives 0x01 at shift 40 down to 0xab at shift 0.
    guid.data4[0] = std::uint8_t(*d4 >> 8);
    guid.data4[1] = std::uint8_t(*d4);
    for (int i = 0; i < 6; ++i)
        guid.data4[2 + i] = std::uint8_t(*d5 >> (8 * (5 - i)));
    return guid;
}

ChannelResult failure(std::string error)
{
    return ChannelResult{false, {}, 0, std::move(error)};
}

} // namespace

PushLayer::PushLayer(RuntimeBootstrapper &bootstrapper, PackageIdentity &package, std::shared_ptr<PushRuntime> runtime)
    : m_bootstrapper(bootstrapper), m_package(package), m_runtime(std::move(runtime))
{
}

PushLayer::~PushLayer()
{
    Shutdown();
}

bool PushLayer::Initialize()
{
    const Status status = m_bootstrapper.initialize();
    if (status < 0) {
        m_initError = FormatStatus(status == kStatusModuleNotFound ? "bootstrap_dll_missing" : "runtime_missing", status);
        return false;
    }
    // Set before registering, so that Shutdown also shuts the bootstrapper down when loading
    // worked but registering failed.
    m_bootstrapped = true;

    try {
        RegisterForPush();
    } catch (const RuntimeError &error) {
        m_initError = FormatStatus("register_failed", error.status());
    } catch (...) {
        qCWarning(lcHost, "registering for push failed");
        m_initError = "register_failed";
    }
    if (!m_initError.empty())
        return false;

    ReadActivation();
    return true;
}

void PushLayer::RegisterForPush()
{
    // The check gets shared pointers and not this, so it can run on after the layer is gone.
    if (IsPackaged())
        std::thread(CheckRuntimeDeployment, m_runtime, m_deployment).detach();
    if (!m_runtime->isSupported()) {
        m_initError = "not_supported";
        return;
    }
    m_pushReceivedToken = m_runtime->addPushReceived([this](const PushArguments &arguments) { OnPushReceived(arguments); });
    m_runtime->registerForPush();
    m_registered = true;
}

void PushLayer::ReadActivation()
{
    try {
        if (m_runtime->activationKind() != kActivationKindPush)
            return;
        // Read before the flag and the count change, so that a throw here leaves both as for a
        // normal start.
        m_launchPayload = m_runtime->activationPayload();
        m_launchedByPush = true;
        ++m_receivedCount;
    } catch (...) {
        qCWarning(lcHost, "reading the push activation failed");
        // An unreadable activation counts as a normal start.
    }
}

void PushLayer::CheckRuntimeDeployment(std::shared_ptr<PushRuntime> runtime, std::shared_ptr<Deployment> deployment)
{
    try {
        if (runtime->deploymentStatus().status == kDeploymentStatusOk) {
            SetRuntimeDeployment(*deployment, "ok");
            return;
        }
        SetRuntimeDeployment(*deployment, "installing");
        const DeploymentResult result = runtime->initializeDeployment();
        SetRuntimeDeployment(*deployment, result.status == kDeploymentStatusOk
                                              ? std::string("ok")
                                              : FormatStatus("failed", result.extendedError));
    } catch (const RuntimeError &error) {
        SetRuntimeDeployment(*deployment, FormatStatus("failed", error.status()));
    } catch (...) {
        qCWarning(lcHost, "checking the push runtime deployment failed");
        SetRuntimeDeployment(*deployment, "failed");
    }
}

void PushLayer::SetRuntimeDeployment(Deployment &deployment, std::string text)
{
    const std::lock_guard lock(deployment.mutex);
    deployment.text = std::move(text);
}

std::string PushLayer::GetRuntimeDeployment() const
{
    const std::lock_guard lock(m_deployment->mutex);
    return m_deployment->text;
}

void PushLayer::OnPushReceived(const PushArguments &arguments)
{
    // Counted before the payload is read, so an unreadable push counts too.
    ++m_receivedCount;
    std::string payload;
    try {
        payload = arguments.payload();
    } catch (...) {
        qCWarning(lcHost, "reading a push payload failed");
        return;
    }
    DispatchPush(std::move(payload));
}

void PushLayer::DispatchPush(std::string payload)
{
    PushHandler handler;
    {
        // Testing for a handler and queueing happen under one lock; otherwise SetPushHandler could
        // empty the queue in between and leave this payload behind. The handler is called as a
        // copy outside the lock, so a slow one does not hold up SetPushHandler.
        const std::lock_guard lock(m_handlerMutex);
        if (!m_pushHandler) {
            m_unhandledPushes.push(std::move(payload));
            return;
        }
        handler = m_pushHandler;
    }
    handler(std::move(payload));
}

void PushLayer::SetPushHandler(PushHandler handler)
{
    // The mutex is not recursive, so a handler must not call SetPushHandler while it is being
    // given the queued payloads.
    const std::lock_guard lock(m_handlerMutex);
    m_pushHandler = std::move(handler);
    if (!m_pushHandler)
        return;
    // Handed over under the lock, so that a push arriving meanwhile cannot overtake them;
    // the handler only posts the payload on.
    for (auto &payload : m_unhandledPushes.takeAll())
        m_pushHandler(std::move(payload));
}

std::string PushLayer::TakeLaunchPayload()
{
    return std::exchange(m_launchPayload, {});
}

void PushLayer::CreateChannel(const std::string &remoteId, ChannelCallback callback)
{
    if (!m_registered) {
        // No error text means that Initialize has not run or that Shutdown has followed a
        // successful start.
        CompleteWithError(callback, m_initError.empty() ? std::string("not_initialized") : m_initError);
        return;
    }
    const auto guid = parseGuid(remoteId);
    if (!guid) {
        CompleteWithError(callback, "bad_remote_id");
        return;
    }
    try {
        m_runtime->createChannelAsync(*guid, [this, callback](const ChannelOperation &operation, AsyncStatus status) {
            OnChannelCreated(operation, status, callback);
        });
    } catch (const RuntimeError &error) {
        CompleteWithError(callback, FormatStatus("channel_failed", error.status()));
    } catch (...) {
        qCWarning(lcHost, "creating a push channel failed");
        CompleteWithError(callback, "channel_failed");
    }
}

void PushLayer::OnChannelCreated(const ChannelOperation &operation, AsyncStatus status, const ChannelCallback &callback)
{
    // Filled inside the try and passed on after it, so a throw from the callback itself cannot
    // lead to a second call.
    ChannelResult result;
    try {
        if (status != AsyncStatus::completed) {
            result = failure(FormatStatus("channel_failed", operation.errorCode()));
        } else if (operation.channelStatus() != kChannelStatusCompletedSuccess) {
            result = failure(FormatStatus("channel_failed", operation.extendedError()));
        } else {
            const auto channel = operation.channel();
            // Not a RuntimeError, so it ends in the last catch as a plain "channel_failed" without
            // a status.
            if (!channel)
                throw std::runtime_error("no channel");
            {
                // Kept before its URI is read, so CloseChannel can still close it when reading
                // throws. An earlier channel is released, not closed.
                const std::lock_guard lock(m_channelMutex);
                m_currentChannel = channel;
            }
            result.ok = true;
            result.uri = channel->uri();
            // 116444736010000000 ticks give 10000000 / 10000 = 1000 ms since 1970; a part of a
            // millisecond is dropped.
            result.expiresAt = (channel->expirationTicks() - kUnixEpochTicks) / kTicksPerMillisecond;
        }
    } catch (const RuntimeError &error) {
        result = failure(FormatStatus("channel_failed", error.status()));
    } catch (...) {
        qCWarning(lcHost, "reading a created push channel failed");
        result = failure("channel_failed");
    }
    callback(std::move(result));
}

void PushLayer::CompleteWithError(const ChannelCallback &callback, std::string error)
{
    callback(failure(std::move(error)));
}

bool PushLayer::CloseChannel()
{
    std::shared_ptr<RuntimeChannel> channel;
    {
        const std::lock_guard lock(m_channelMutex);
        // Taken out under the lock and closed outside it. A second call finds nothing and returns
        // false, also after a close that failed.
        channel = std::exchange(m_currentChannel, nullptr);
    }
    if (!channel)
        return false;
    try {
        channel->close();
        return true;
    } catch (...) {
        qCWarning(lcHost, "closing the push channel failed");
        return false;
    }
}

void PushLayer::Shutdown()
{
    {
        const std::lock_guard lock(m_channelMutex);
        m_currentChannel.reset();
    }
    {
        const std::lock_guard lock(m_handlerMutex);
        m_pushHandler = nullptr;
        m_unhandledPushes.clear();
    }
    // No lock is held here: unregisterForPush may wait for a runtime thread, as
    // LoopbackPushRuntime does, and that thread may be waiting in DispatchPush for the handler
    // mutex. Each step has its own try, so a failure does not skip the rest.
    if (m_registered) {
        try {
            m_runtime->removePushReceived(m_pushReceivedToken);
        } catch (...) {
            qCWarning(lcHost, "removing the push handler failed");
        }
        try {
            m_runtime->unregisterForPush();
        } catch (...) {
            qCWarning(lcHost, "unregistering from push failed");
        }
        m_registered = false;
    }
    // Comes last, since the calls above still need the loaded runtime.
    if (m_bootstrapped) {
        try {
            m_bootstrapper.shutdown();
        } catch (...) {
            qCWarning(lcHost, "shutting the push runtime down failed");
        }
        m_bootstrapped = false;
    }
}

} // namespace quillmar::host::wns
