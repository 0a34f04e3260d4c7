#pragma once

#include "platform/device_info.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillmar {

// The version texts a registration sends; each is nothing when it cannot be read.
struct DeviceDetails {
    std::optional<QString> appVersion{};
    std::optional<QString> deviceModel{};
    std::optional<QString> osVersion{};

    friend bool operator==(const DeviceDetails &, const DeviceDetails &) = default;
};

// This computer's default device name and version texts, read once and kept.
class DeviceIdentity {
public:
    explicit DeviceIdentity(platform::DeviceInfo &deviceInfo);

    // Never empty.
    QCoro::Task<QString> defaultName();
    QCoro::Task<DeviceDetails> details();

    // "Windows 11 Pro 23H2 (22631)": the product name states "10" on every build.
    static QString describeOs(const platform::OsVersion &os);

private:
    platform::DeviceInfo &m_deviceInfo;
    std::optional<QString> m_name;
    std::optional<DeviceDetails> m_details;
};

} // namespace quillmar
