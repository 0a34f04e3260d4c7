#pragma once

#include "api/clock.h"
#include "crypto/device_key_exception.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quillmar::engine {
class BinaryMessenger;
}
namespace quillmar::platform {
class HelloSigningKeys;
}

namespace quillmar {

// api: the request-signing P-256 key the host keeps; mfa: the Windows Hello key for
// user-verified answers.
enum class DeviceKeyKind { api, mfa };

QString deviceKeyKindName(DeviceKeyKind kind);
// "quillmar.<kind>.<deploymentId>"
QString deviceKeyAlias(const QString &deploymentId, DeviceKeyKind kind);

struct DevicePublicKey {
    QString publicKey{};   // standard base64 of the DER SubjectPublicKeyInfo
    QString keyId{};

    friend bool operator==(const DevicePublicKey &, const DevicePublicKey &) = default;
};

// The keys of each deployment. Failures are DeviceKeyException unless stated.
class DeviceKeys {
public:
    virtual ~DeviceKeys() = default;

    virtual QCoro::Task<std::optional<DevicePublicKey>> lookup(QString deploymentId, DeviceKeyKind kind) = 0;
    virtual QCoro::Task<DevicePublicKey> ensure(QString deploymentId, DeviceKeyKind kind) = 0;
    // The signature's standard base64; reason is the Windows Hello prompt's text.
    virtual QCoro::Task<QString> sign(QString deploymentId, DeviceKeyKind kind, QString payload,
                                      std::optional<QString> reason) = 0;
    // Never fails.
    virtual QCoro::Task<> destroy(QString deploymentId, DeviceKeyKind kind) = 0;
    virtual QCoro::Task<bool> isUsable(QString deploymentId, DeviceKeyKind kind) = 0;
};

// The keys of this computer: the host's key store over "quillmar/device_keys" and the
// Windows Hello signing-key plug-in. Both must outlive the result.
std::unique_ptr<DeviceKeys> createPlatformDeviceKeys(engine::BinaryMessenger &messenger,
                                                     platform::HelloSigningKeys &hello, const Clock &clock);

} // namespace quillmar
