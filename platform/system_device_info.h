#pragma once

#include "device_info.h"

#include <QStringList>

namespace quillmar::platform {

// This computer's host name, the distribution's os-release record with the kernel release,
// and the version the program gave its application object.
class SystemDeviceInfo final : public DeviceInfo {
public:
    // The os-release files, in the order the system looks for them.
    explicit SystemDeviceInfo(QStringList osReleasePaths = {QStringLiteral("/etc/os-release"),
                                                            QStringLiteral("/usr/lib/os-release")});

    std::optional<QString> computerName() override;
    std::optional<OsVersion> osVersion() override;
    std::optional<QString> appVersion() override;

private:
    QStringList m_osReleasePaths;
};

} // namespace quillmar::platform
