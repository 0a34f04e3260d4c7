#pragma once

#include "crypto/device_keys.h"
#include "platform/hello_signing_keys.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillmar {

// The module's client of the Windows Hello signing-key plug-in.
class HelloDeviceKeys {
public:
    explicit HelloDeviceKeys(platform::HelloSigningKeys &plugin);

    // Never fails: any failure of the plug-in reads as no key.
    QCoro::Task<std::optional<DevicePublicKey>> lookup(QString deploymentId, DeviceKeyKind kind);
    QCoro::Task<DevicePublicKey> ensure(QString deploymentId, DeviceKeyKind kind);
    QCoro::Task<QString> sign(QString deploymentId, DeviceKeyKind kind, QString payload, std::optional<QString> reason);
    // Never fails.
    QCoro::Task<> destroy(QString deploymentId, DeviceKeyKind kind);

    static DeviceKeyFailure classify(std::optional<platform::HelloErrorKind> kind,
                                     const std::optional<QString> &message);

private:
    platform::HelloSigningKeys &m_plugin;
};

} // namespace quillmar
