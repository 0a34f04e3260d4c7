#include "bootstrap_library.h"

#include "system/win32_resolve.h"

#include <windows.h>

#include <cstdint>

namespace quillmar::host::wns {
namespace {

// The runtime release this program is built against, and the oldest runtime it accepts.
constexpr UINT32 kRelease = 0x00020006;   // 2.6
constexpr std::uint64_t kMinimumVersion = 0x0002000600050000;   // 2.6.5.0
// For a process that already has a package identity the bootstrap does nothing and succeeds.
constexpr INT32 kOptionOnPackageIdentityNoOp = 0x10;

// A package version as its four 16-bit parts packed in one 64-bit value.
union PackageVersion {
    std::uint64_t version;
};

using Initialize2Function = HRESULT(WINAPI *)(UINT32 release, PCWSTR versionTag, PackageVersion minimumVersion,
                                               INT32 options);
using ShutdownFunction = void(WINAPI *)();

HMODULE handleOf(void *library)
{
    return static_cast<HMODULE>(library);
}

} // namespace

BootstrapLibrary::~BootstrapLibrary()
{
    if (m_library)
        FreeLibrary(handleOf(m_library));
}

Status BootstrapLibrary::initialize()
{
    if (!m_library) {
        // Only from the program's folder and the system's, never from the working folder.
        m_library = LoadLibraryExW(L"Microsoft.WindowsAppRuntime.Bootstrap.dll", nullptr,
                                   LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!m_library)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    const auto initialize2 = ResolveEntry<Initialize2Function>(handleOf(m_library), "MddBootstrapInitialize2");
    if (!initialize2)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return initialize2(kRelease, L"", PackageVersion{kMinimumVersion}, kOptionOnPackageIdentityNoOp);
}

void BootstrapLibrary::shutdown()
{
    if (!m_library)
        return;
    if (const auto shutdownEntry = ResolveEntry<ShutdownFunction>(handleOf(m_library), "MddBootstrapShutdown"))
        shutdownEntry();
}

} // namespace quillmar::host::wns
