/*
 * Adapts the Windows Hello signing-key plug-in to the module's key operations, addressing each key
 * by the alias of its deployment and kind. The plug-in can fail by throwing or by returning a
 * result without the expected value; ensure and sign turn both forms into a DeviceKeyException,
 * while lookup and destroy absorb them. ensure reuses whatever lookup finds and creates a key only
 * when that is nothing.
 */
#include "crypto/hello_device_keys.h"

#include "crypto/signing_texts.h"

namespace quillmar {

using platform::HelloError;
using platform::HelloErrorKind;

namespace {

// The plug-in's own message is used when it has text, otherwise the fallback. classify still gets
// the original message, so an absent error gives platform with the fallback text.
DeviceKeyException failureOf(const std::optional<HelloError> &error, const QString &fallbackMessage)
{
    const auto message = error ? error->message : std::nullopt;
    const auto kind = error ? std::optional(error->kind) : std::nullopt;
    return DeviceKeyException(HelloDeviceKeys::classify(kind, message),
                              message && !message->isEmpty() ? *message : fallbackMessage);
}

DeviceKeyException thrownByPlugin(const std::exception &error)
{
    return DeviceKeyException(DeviceKeyFailure::platform, QString::fromUtf8(error.what()));
}

} // namespace

HelloDeviceKeys::HelloDeviceKeys(platform::HelloSigningKeys &plugin) : m_plugin(plugin) {}

QCoro::Task<std::optional<DevicePublicKey>> HelloDeviceKeys::lookup(QString deploymentId, DeviceKeyKind kind)
{
    platform::HelloKeyInfo info;
    try {
        info = co_await m_plugin.keyInfo(deviceKeyAlias(deploymentId, kind));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    // An invalidated key counts as no key, so ensure goes on to create another under the same
    // alias.
    if (!info.exists || info.invalidated || info.publicKey.isEmpty())
        co_return std::nullopt;
    co_return DevicePublicKey{info.publicKey, Signing::keyIdFromSpkiBase64(info.publicKey)};
}

QCoro::Task<DevicePublicKey> HelloDeviceKeys::ensure(QString deploymentId, DeviceKeyKind kind)
{
    if (auto existing = co_await lookup(deploymentId, kind))
        co_return *existing;

    platform::HelloKeyResult created;
    try {
        // The key is RSA, unlike the host's P-256 key, so neither p256SpkiFromXy nor ecdsaRawToDer
        // applies to what comes back.
        created = co_await m_plugin.createKeys(deviceKeyAlias(deploymentId, kind), platform::HelloKeyType::rsa);
    } catch (const std::exception &error) {
        throw thrownByPlugin(error);
    }
    // The public key decides success; an error that arrives beside a key is ignored.
    if (created.publicKey.isEmpty())
        throw failureOf(created.error, QStringLiteral("key creation returned no public key"));
    co_return DevicePublicKey{created.publicKey, Signing::keyIdFromSpkiBase64(created.publicKey)};
}

QCoro::Task<QString> HelloDeviceKeys::sign(QString deploymentId, DeviceKeyKind kind, QString payload,
                                           std::optional<QString> reason)
{
    platform::HelloSignResult signed_;
    try {
        signed_ = co_await m_plugin.createSignature(deviceKeyAlias(deploymentId, kind), std::move(payload),
                                                    std::move(reason));
    } catch (const std::exception &error) {
        throw thrownByPlugin(error);
    }
    if (signed_.signature.isEmpty())
        throw failureOf(signed_.error, QStringLiteral("signing returned no signature"));
    co_return signed_.signature;
}

QCoro::Task<> HelloDeviceKeys::destroy(QString deploymentId, DeviceKeyKind kind)
{
    try {
        co_await m_plugin.deleteKeys(deviceKeyAlias(deploymentId, kind));
    } catch (const std::exception &) {
        // Deleting is best effort: a key that cannot be deleted is never used again.
    }
}

DeviceKeyFailure HelloDeviceKeys::classify(std::optional<HelloErrorKind> kind, const std::optional<QString> &message)
{
    // A specific kind decides alone; the text is searched only for other or when there is no kind.
    // With the message "status -25293", other gives keyInvalidated but keyNotFound stays
    // keyMissing.
    if (kind) {
        switch (*kind) {
        case HelloErrorKind::keyInvalidated:
            return DeviceKeyFailure::keyInvalidated;
        case HelloErrorKind::userCancelled:
        case HelloErrorKind::systemCancelled:
            return DeviceKeyFailure::userCancelled;
        case HelloErrorKind::keyNotFound:
            return DeviceKeyFailure::keyMissing;
        case HelloErrorKind::verificationNotAvailable:
        case HelloErrorKind::notEnrolled:
        case HelloErrorKind::notSupported:
        case HelloErrorKind::lockedOut:
        case HelloErrorKind::lockedOutPermanently:
        case HelloErrorKind::securityUpdateRequired:
            return DeviceKeyFailure::unavailable;
        case HelloErrorKind::other:
            break;
        }
    }
    // Some invalidations arrive only as a status in the message text.
    const QString lowered = message.value_or(QString()).toLower();
    if (lowered.contains(QLatin1String("-25293")) || lowered.contains(QLatin1String("invalidated")))
        return DeviceKeyFailure::keyInvalidated;
    return DeviceKeyFailure::platform;
}

} // namespace quillmar
