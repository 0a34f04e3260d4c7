/*
 * Carries the push layer's calls to the Windows App SDK and brings the answers back as plain
 * strings, integers and wrapper objects. Calls into the projection run inside translated(), so a
 * failure leaves as RuntimeError with its HRESULT. Push events and channel creation answer later
 * through callbacks, which receive a wrapper around the projection object and read it through the
 * wrapper's methods. The runtime class keeps no state: it asks for the default manager or current
 * app instance on each call.
 */
#include "app_sdk_push_runtime.h"

#include <objbase.h>

#include <winrt/Microsoft.Windows.AppLifecycle.h>
#include <winrt/Microsoft.Windows.ApplicationModel.WindowsAppRuntime.h>
#include <winrt/Microsoft.Windows.PushNotifications.h>
#include <winrt/Windows.Foundation.h>

namespace quillmar::host::wns {
namespace {

namespace AppLifecycle = winrt::Microsoft::Windows::AppLifecycle;
namespace Deployment = winrt::Microsoft::Windows::ApplicationModel::WindowsAppRuntime;
namespace Push = winrt::Microsoft::Windows::PushNotifications;
using winrt::Windows::Foundation::IAsyncOperationWithProgress;

using CreateChannelOperation =
    IAsyncOperationWithProgress<Push::PushNotificationCreateChannelResult, Push::PushNotificationCreateChannelStatus>;

// Runs a projection call, raising its Windows runtime error as the layer's own.
template<typename Call> auto translated(Call &&call)
{
    // The value is returned by copy or move, never by reference, and a call that returns nothing
    // works too. Other exception types pass through unchanged.
    try {
        return call();
    } catch (const winrt::hresult_error &error) {
        throw RuntimeError(error.code());
    }
}

// The size is passed explicitly, so zero bytes inside the payload are kept; an empty payload gives
// an empty string.
std::string bytesOf(const winrt::com_array<std::uint8_t> &payload)
{
    return std::string(reinterpret_cast<const char *>(payload.data()), payload.size());
}

// Keeps the projection's event arguments and copies the payload out only when asked, so a failing
// read surfaces in the caller of payload().
class AppSdkPushArguments final : public PushArguments {
public:
    explicit AppSdkPushArguments(Push::PushNotificationReceivedEventArgs arguments) : m_arguments(std::move(arguments))
    {
    }

    std::string payload() const override
    {
        return translated([&] { return bytesOf(m_arguments.Payload()); });
    }

private:
    Push::PushNotificationReceivedEventArgs m_arguments;
};

class AppSdkChannel final : public RuntimeChannel {
public:
    explicit AppSdkChannel(Push::PushNotificationChannel channel) : m_channel(std::move(channel)) {}

    std::string uri() const override
    {
        return translated([&] { return winrt::to_string(m_channel.Uri().AbsoluteUri()); });
    }
    std::int64_t expirationTicks() const override
    {
        // The projection's clock counts 100-nanosecond ticks from 1601-01-01 UTC, not from the
        // Unix epoch; the raw count is passed on and callers must convert it.
        return translated([&] { return std::int64_t(m_channel.ExpirationTime().time_since_epoch().count()); });
    }
    void close() override
    {
        translated([&] { m_channel.Close(); });
    }

private:
    Push::PushNotificationChannel m_channel;
};

// Gives access to a channel creation after its completion callback has fired. errorCode() reads
// the operation itself, whereas the other three go through GetResults(), which raises the
// operation's error if it failed. Check errorCode() first, or be ready for RuntimeError.
class AppSdkChannelOperation final : public ChannelOperation {
public:
    explicit AppSdkChannelOperation(CreateChannelOperation operation) : m_operation(std::move(operation)) {}

    Status errorCode() const override
    {
        return translated([&] { return Status(m_operation.ErrorCode()); });
    }
    int channelStatus() const override
    {
        return translated([&] { return int(m_operation.GetResults().Status()); });
    }
    std::shared_ptr<RuntimeChannel> channel() const override
    {
        // Each call makes a new wrapper, but they all refer to the same underlying channel, so
        // closing one closes it for the others.
        return translated([&] { return std::make_shared<AppSdkChannel>(m_operation.GetResults().Channel()); });
    }
    Status extendedError() const override
    {
        return translated([&] { return Status(m_operation.GetResults().ExtendedError()); });
    }

private:
    CreateChannelOperation m_operation;
};

AsyncStatus statusOf(winrt::Windows::Foundation::AsyncStatus status)
{
    switch (status) {
    case winrt::Windows::Foundation::AsyncStatus::Completed:
        return AsyncStatus::completed;
    case winrt::Windows::Foundation::AsyncStatus::Canceled:
        return AsyncStatus::canceled;
    // Whatever is neither completed nor canceled is reported as an error.
    default:
        return AsyncStatus::error;
    }
}

DeploymentResult resultOf(const Deployment::DeploymentResult &result)
{
    return {int(result.Status()), Status(result.ExtendedError())};
}

} // namespace

bool AppSdkPushRuntime::isSupported()
{
    return translated([] { return Push::PushNotificationManager::IsSupported(); });
}

PushRuntime::EventToken AppSdkPushRuntime::addPushReceived(PushReceivedHandler handler)
{
    return translated([&] {
        // The lambda holds its own copy of the handler, so the subscription does not depend on the
        // caller's object. The arguments are wrapped for the duration of the handler call.
        const winrt::event_token token = Push::PushNotificationManager::Default().PushReceived(
            [handler](const auto &, const Push::PushNotificationReceivedEventArgs &arguments) {
                handler(AppSdkPushArguments(arguments));
            });
        return EventToken(token.value);
    });
}

// Takes the token that addPushReceived returned; the raw integer is put back into the event_token
// the projection expects.
void AppSdkPushRuntime::removePushReceived(EventToken token)
{
    translated([&] { Push::PushNotificationManager::Default().PushReceived(winrt::event_token{token}); });
}

void AppSdkPushRuntime::registerForPush()
{
    translated([] { Push::PushNotificationManager::Default().Register(); });
}

void AppSdkPushRuntime::unregisterForPush()
{
    translated([] { Push::PushNotificationManager::Default().Unregister(); });
}

void AppSdkPushRuntime::createChannelAsync(const Guid &remoteId, ChannelCompletion onCompleted)
{
    // The GUID is copied field by field, so the two types need not share a memory layout.
    const winrt::guid id(remoteId.data1, remoteId.data2, remoteId.data3,
                         {remoteId.data4[0], remoteId.data4[1], remoteId.data4[2], remoteId.data4[3],
                          remoteId.data4[4], remoteId.data4[5], remoteId.data4[6], remoteId.data4[7]});
    translated([&] {
        // If starting the operation raises an error, it is thrown from here and onCompleted is not
        // called.
        CreateChannelOperation operation = Push::PushNotificationManager::Default().CreateChannelAsync(id);
        // The operation is already running when the callback is attached. If it has finished by
        // then, the callback still fires, so onCompleted may run before this method returns, and
        // otherwise on another thread.
        operation.Completed([onCompleted](const CreateChannelOperation &finished,
                                          winrt::Windows::Foundation::AsyncStatus status) {
            onCompleted(AppSdkChannelOperation(finished), statusOf(status));
        });
    });
}

int AppSdkPushRuntime::activationKind()
{
    return translated([] { return int(AppLifecycle::AppInstance::GetCurrent().GetActivatedEventArgs().Kind()); });
}

std::string AppSdkPushRuntime::activationPayload()
{
    return translated([] {
        const auto data = AppLifecycle::AppInstance::GetCurrent().GetActivatedEventArgs().Data();
        // The cast asks the activation data for the push arguments' interface; data of another
        // kind fails with E_NOINTERFACE, thrown as RuntimeError. Check activationKind() before
        // asking for the payload.
        return bytesOf(data.as<Push::PushNotificationReceivedEventArgs>().Payload());
    });
}

DeploymentResult AppSdkPushRuntime::deploymentStatus()
{
    // Asked first on the deployment check's own thread, which joins the multithreaded apartment.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return translated([] { return resultOf(Deployment::DeploymentManager::GetStatus()); });
}

DeploymentResult AppSdkPushRuntime::initializeDeployment()
{
    // A deployment that fails without raising is reported in the returned status and extended
    // error, so callers must look at the result as well as catch RuntimeError.
    return translated([] { return resultOf(Deployment::DeploymentManager::Initialize()); });
}

} // namespace quillmar::host::wns
