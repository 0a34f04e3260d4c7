#pragma once

#include <cstdint>

namespace quillmar::host::wns {

// A Windows status (HRESULT): negative for a failure.
using Status = std::int32_t;

// The bootstrap library could not be found (HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)).
inline constexpr Status kStatusModuleNotFound = static_cast<Status>(0x8007007Eu);

// Loads the push runtime into the process before anything else of it is used.
class RuntimeBootstrapper {
public:
    virtual ~RuntimeBootstrapper() = default;

    // kStatusModuleNotFound when the bootstrap library is missing.
    virtual Status initialize() = 0;
    virtual void shutdown() = 0;
};

} // namespace quillmar::host::wns
