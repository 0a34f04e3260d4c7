#pragma once

#include "platform/device_info.h"

namespace quillmar::test {

// Device and program information a test sets; a read answers nothing when its value is unset.
class FakeDeviceInfo final : public platform::DeviceInfo {
public:
    std::optional<QString> computerName() override
    {
        ++reads;
        return name;
    }
    std::optional<platform::OsVersion> osVersion() override
    {
        ++reads;
        return os;
    }
    std::optional<QString> appVersion() override
    {
        ++reads;
        return version;
    }

    std::optional<QString> name = QStringLiteral("DESKTOP-TEST");
    std::optional<platform::OsVersion> os =
        platform::OsVersion{QStringLiteral("Windows 10 Pro"), QStringLiteral("23H2"), QStringLiteral("22631")};
    std::optional<QString> version = QStringLiteral("3.4.4+2046");
    int reads = 0;
};

} // namespace quillmar::test
