#pragma once

#include <stdexcept>

namespace quillmar::platform {

// A platform service could not do what was asked (a file unreadable, a device absent).
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillmar::platform
