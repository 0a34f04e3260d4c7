#pragma once

#include <stdexcept>

namespace quillmar {

// An operation was asked of something that is not there (a deployment id no one has).
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace quillmar
