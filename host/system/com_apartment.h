#pragma once

namespace quillmar::host {

// The UI thread's single-threaded COM apartment.
class ComApartment {
public:
    virtual ~ComApartment() = default;
    virtual void initialize() = 0;
    virtual void uninitialize() = 0;
};

} // namespace quillmar::host
