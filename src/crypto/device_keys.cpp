/*
 * Names the stored keys of a deployment and creates the Windows implementation of the key
 * interface.
 */
#include "crypto/device_keys.h"

#include "crypto/windows_device_keys.h"

namespace quillmar {

QString deviceKeyKindName(DeviceKeyKind kind)
{
    return kind == DeviceKeyKind::api ? QStringLiteral("api") : QStringLiteral("mfa");
}

QString deviceKeyAlias(const QString &deploymentId, DeviceKeyKind kind)
{
    // Keys are found again only by this text, so changing its form would leave existing keys
    // unreachable.
    return QStringLiteral("quillmar.") + deviceKeyKindName(kind) + u'.' + deploymentId;
}

std::unique_ptr<DeviceKeys> createPlatformDeviceKeys(engine::BinaryMessenger &messenger,
                                                     platform::HelloSigningKeys &hello, const Clock &clock)
{
    return std::make_unique<WindowsDeviceKeys>(messenger, hello, clock);
}

} // namespace quillmar
