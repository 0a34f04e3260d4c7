#pragma once

#include "url_scheme_registrar.h"

namespace quillmar::host {

// Registers "quillmar" links for the current user under "Software\Classes\quillmar", the key
// Windows reads a URL protocol's handler from.
class RegistryUrlScheme final : public UrlSchemeRegistrar {
public:
    void registerUrlProtocol() override;
};

} // namespace quillmar::host
