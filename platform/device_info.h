#pragma once

#include <QString>

#include <optional>

namespace quillmar::platform {

// The operating system's own version record.
struct OsVersion {
    QString productName;     // "Windows 10 Pro"; the distribution's name here
    QString displayVersion;  // the release, such as "23H2"; the distribution's version here
    QString buildNumber;     // such as "22631"; the kernel release here
};

// What the program can learn about this computer and about itself. Each read answers
// nothing when it fails.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    virtual std::optional<QString> computerName() = 0;
    virtual std::optional<OsVersion> osVersion() = 0;
    // The program's version text, such as "3.4.4+2046".
    virtual std::optional<QString> appVersion() = 0;
};

} // namespace quillmar::platform
