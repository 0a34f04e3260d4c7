#pragma once

#include <cstdint>
#include <string>

namespace quillmar::host::wns {

// The outcome of one push-channel creation. A failure has an empty uri and expiresAt 0.
struct ChannelResult {
    bool ok = false;
    std::string uri;
    std::int64_t expiresAt = 0;   // milliseconds since 1970-01-01 00:00 UTC
    std::string error;
};

} // namespace quillmar::host::wns
