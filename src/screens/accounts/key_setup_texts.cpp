/*
 * Turns a failed key creation into the text to show, or into nothing when there is nothing to
 * tell.
 */
#include "screens/accounts/key_setup_texts.h"

#include "crypto/device_key_exception.h"
#include "security/biometrics.h"

namespace quillmar {

QString verificationMissingText()
{
    return biometricLabel(BiometricKind::windowsHello) + QStringLiteral(" isn't set up on this computer.");
}

std::optional<QString> keySetupFailureText(const DeviceKeyException &failure)
{
    switch (failure.failure()) {
    case DeviceKeyFailure::userCancelled:
        return std::nullopt;
    case DeviceKeyFailure::unavailable:
        return verificationMissingText();
    // These share the general text below. The switch has no default, so a compiler can warn when a
    // new failure kind is not handled.
    case DeviceKeyFailure::platform:
    case DeviceKeyFailure::keyMissing:
    case DeviceKeyFailure::keyInvalidated:
        break;
    }
    return QStringLiteral("Couldn't create the key. Check that %1 is set up.").arg(biometricLabel(BiometricKind::windowsHello));
}

} // namespace quillmar
