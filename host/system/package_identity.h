#pragma once

namespace quillmar::host {

// Whether the program runs with a package identity (installed as a package).
class PackageIdentity {
public:
    virtual ~PackageIdentity() = default;
    virtual bool isPackaged() = 0;
};

} // namespace quillmar::host
