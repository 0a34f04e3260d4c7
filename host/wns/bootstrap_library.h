#pragma once

#include "runtime_bootstrapper.h"

namespace quillmar::host::wns {

// Loads the push runtime through its bootstrap library, shipped next to the program and
// loaded at the first start rather than with the program.
class BootstrapLibrary final : public RuntimeBootstrapper {
public:
    BootstrapLibrary() = default;
    BootstrapLibrary(const BootstrapLibrary &) = delete;
    BootstrapLibrary &operator=(const BootstrapLibrary &) = delete;
    ~BootstrapLibrary() override;

    Status initialize() override;
    void shutdown() override;

private:
    void *m_library = nullptr;   // HMODULE
};

} // namespace quillmar::host::wns
