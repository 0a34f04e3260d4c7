/*
 * Builds the Windows set of host services, with the shortest ones defined here.
 * QUILLMAR_WINDOWS_APP_SDK decides at compile time which push runtime goes in: the one of the
 * Windows App SDK, or one that answers false to isSupported and throws when asked to register or
 * create a channel. Callers therefore have to ask isSupported first.
 */
#include "system_services.h"

#include "dwm_title_bar_theme.h"
#include "local_socket_link_hand_over.h"
#include "registry_url_scheme.h"
#include "win32_console.h"
#include "win32_resolve.h"
#include "wns/bootstrap_library.h"

#ifdef QUILLMAR_WINDOWS_APP_SDK
#include "wns/app_sdk_push_runtime.h"
#endif

#include <windows.h>

#include <objbase.h>

#include <stdexcept>

namespace quillmar::host {
namespace {

class Win32ComApartment final : public ComApartment {
public:
    // Already initialised or not, the apartment is usable; the result is not needed.
    void initialize() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    // Has to run on the thread that called initialize, because COM counts its initialisations by
    // thread.
    void uninitialize() override { CoUninitialize(); }
};

class Win32PackageIdentity final : public PackageIdentity {
public:
    bool isPackaged() override
    {
        // Resolved at run time: older headers do not declare it.
        using GetCurrentPackageFullNameFunction = LONG(WINAPI *)(UINT32 * length, PWSTR name);
        const auto getCurrentPackageFullName = ResolveEntry<GetCurrentPackageFullNameFunction>(
            GetModuleHandleW(L"kernel32.dll"), "GetCurrentPackageFullName");
        // A system without this function has no package identities, so the answer is no.
        if (!getCurrentPackageFullName)
            return false;
        UINT32 length = 0;
        // With a length of 0 and no buffer the call cannot deliver a name: a packaged process gets
        // an error about the buffer size, an unpackaged one APPMODEL_ERROR_NO_PACKAGE. So every
        // result but the latter counts as packaged.
        return getCurrentPackageFullName(&length, nullptr) != APPMODEL_ERROR_NO_PACKAGE;
    }
};

#ifndef QUILLMAR_WINDOWS_APP_SDK
// Built without the Windows App SDK binding: push is reported as not supported.
class UnsupportedPushRuntime final : public wns::PushRuntime {
public:
    bool isSupported() override { return false; }
    EventToken addPushReceived(PushReceivedHandler) override { throw std::logic_error("push is not supported"); }
    // Taking back a registration does nothing rather than throw, so clean-up can call it without
    // asking for support.
    void removePushReceived(EventToken) override {}
    void registerForPush() override { throw std::logic_error("push is not supported"); }
    void unregisterForPush() override {}
    void createChannelAsync(const wns::Guid &, ChannelCompletion) override
    {
        throw std::logic_error("push is not supported");
    }
    int activationKind() override { return 0; }
    std::string activationPayload() override { return {}; }
    wns::DeploymentResult deploymentStatus() override { return {wns::kDeploymentStatusOk, 0}; }
    wns::DeploymentResult initializeDeployment() override { return {wns::kDeploymentStatusOk, 0}; }
};
#endif

} // namespace

SystemServices CreatePlatformSystemServices()
{
    // Matched to the fields of SystemServices by position; a new field needs its value at the same
    // place here.
    return SystemServices{
        std::make_unique<LocalSocketLinkHandOver>(),
        std::make_unique<RegistryUrlScheme>(),
        std::make_unique<Win32Console>(),
        std::make_unique<Win32ComApartment>(),
        std::make_unique<Win32PackageIdentity>(),
        std::make_unique<DwmTitleBarTheme>(),
        std::make_unique<wns::BootstrapLibrary>(),
#ifdef QUILLMAR_WINDOWS_APP_SDK
        std::make_shared<wns::AppSdkPushRuntime>(),
#else
        std::make_shared<UnsupportedPushRuntime>(),
#endif
    };
}

} // namespace quillmar::host
