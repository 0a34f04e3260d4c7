#pragma once

namespace quillmar::host {

// Registers the program for the current user as the handler of "quillmar" links. Failures
// are silent: the program runs on without the registration.
class UrlSchemeRegistrar {
public:
    virtual ~UrlSchemeRegistrar() = default;
    virtual void registerUrlProtocol() = 0;
};

} // namespace quillmar::host
