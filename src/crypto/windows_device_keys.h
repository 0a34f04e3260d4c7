#pragma once

#include "crypto/device_keys.h"
#include "crypto/hello_device_keys.h"
#include "crypto/tpm_device_keys.h"

namespace quillmar {

// Routes each key operation to the host's key store (api) or to Windows Hello (mfa, and
// api keys the host does not have).
class WindowsDeviceKeys final : public DeviceKeys {
public:
    WindowsDeviceKeys(engine::BinaryMessenger &messenger, platform::HelloSigningKeys &hello, const Clock &clock,
                      TpmDeviceKeys::RetryDelay delay = TpmDeviceKeys::sleepDelay());

    QCoro::Task<std::optional<DevicePublicKey>> lookup(QString deploymentId, DeviceKeyKind kind) override;
    QCoro::Task<DevicePublicKey> ensure(QString deploymentId, DeviceKeyKind kind) override;
    QCoro::Task<QString> sign(QString deploymentId, DeviceKeyKind kind, QString payload,
                              std::optional<QString> reason) override;
    QCoro::Task<> destroy(QString deploymentId, DeviceKeyKind kind) override;
    QCoro::Task<bool> isUsable(QString deploymentId, DeviceKeyKind kind) override;

private:
    TpmDeviceKeys m_tpm;
    HelloDeviceKeys m_hello;
};

} // namespace quillmar
