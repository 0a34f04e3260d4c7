#pragma once

#include <stdexcept>

namespace quillmar {

// A text that should have been an address, a URL or base64 is not one.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillmar
