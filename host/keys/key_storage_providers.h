#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quillmar::host {

// A provider's answer: 0 for success, else a Windows status (SECURITY_STATUS or HRESULT).
using KeyStatus = std::int32_t;

// The statuses the device-key store and the providers of this machine rely on.
inline constexpr KeyStatus kStatusSuccess = 0;
inline constexpr KeyStatus kStatusBadData = static_cast<KeyStatus>(0x80090005u);
inline constexpr KeyStatus kStatusBadKeyState = static_cast<KeyStatus>(0x8009000Bu);
inline constexpr KeyStatus kStatusNoKey = static_cast<KeyStatus>(0x8009000Du);
inline constexpr KeyStatus kStatusExists = static_cast<KeyStatus>(0x8009000Fu);
inline constexpr KeyStatus kStatusBadKeyset = static_cast<KeyStatus>(0x80090016u);
inline constexpr KeyStatus kStatusProviderMissing = static_cast<KeyStatus>(0x8009001Eu);
inline constexpr KeyStatus kStatusFailed = static_cast<KeyStatus>(0x80090020u);
inline constexpr KeyStatus kStatusInvalidHandle = static_cast<KeyStatus>(0x80090026u);
inline constexpr KeyStatus kStatusInvalidParameter = static_cast<KeyStatus>(0x80090027u);
inline constexpr KeyStatus kStatusBufferTooSmall = static_cast<KeyStatus>(0x80090028u);
inline constexpr KeyStatus kStatusNotSupported = static_cast<KeyStatus>(0x80090029u);
inline constexpr KeyStatus kStatusDeviceNotReady = static_cast<KeyStatus>(0x80090030u);
inline constexpr KeyStatus kStatusFileNotFound = static_cast<KeyStatus>(0x80070002u);

// The names and values both sides of the seam speak: the store asks for exactly this kind of
// key and blob, and a provider of this machine answers in the same terms.
inline const std::u16string kAlgorithm = u"ECDSA_P256";
inline const std::u16string kKeyUsageProperty = u"Key Usage";
inline const std::u16string kExportPolicyProperty = u"Export Policy";
inline const std::u16string kPublicBlobType = u"ECCPUBLICBLOB";
// The only kind of key the store makes: one that signs and never leaves its provider.
inline constexpr std::uint32_t kAllowSigningOnly = 2;
inline constexpr std::uint32_t kNeverExportable = 0;
// A P-256 public blob: "ECS1", the coordinate size, then X and Y.
inline constexpr std::uint32_t kP256PublicMagic = 0x31534345;
inline constexpr std::size_t kCoordinateSize = 32;
inline constexpr std::size_t kBlobHeaderSize = 8;

// The current user's key storage providers, reduced to the operations the device-key store
// uses, so that one store runs above the Windows providers and above this machine's own.
// Providers and keys are opened silently: no operation ever shows a prompt. Every method may
// be called from any thread.
class KeyStorageProviders {
public:
    // 0 never names an open object.
    using Handle = std::uintptr_t;

    virtual ~KeyStorageProviders() = default;

    virtual KeyStatus openStorageProvider(const std::u16string &providerName, Handle &provider) = 0;
    virtual KeyStatus openKey(Handle provider, const std::u16string &keyName, Handle &key) = 0;
    // The key exists only once finalised.
    virtual KeyStatus createPersistedKey(Handle provider, const std::u16string &algorithm,
                                         const std::u16string &keyName, Handle &key) = 0;
    // A 4-byte property of a key not yet finalised.
    virtual KeyStatus setProperty(Handle key, const std::u16string &property, std::uint32_t value) = 0;
    virtual KeyStatus finalizeKey(Handle key) = 0;
    // With an empty output, `written` answers the size the blob needs.
    virtual KeyStatus exportKey(Handle key, const std::u16string &blobType, std::span<std::uint8_t> output,
                                std::uint32_t &written) = 0;
    // With an empty output, `written` answers the size the signature needs.
    virtual KeyStatus signHash(Handle key, std::span<const std::uint8_t> digest, std::span<std::uint8_t> signature,
                               std::uint32_t &written) = 0;
    // Deleting a key frees its handle too; after a failure the handle stays open.
    virtual KeyStatus deleteKey(Handle key) = 0;
    virtual KeyStatus freeObject(Handle object) = 0;
};

// The providers of the platform the program was built for.
std::shared_ptr<KeyStorageProviders> CreatePlatformKeyStorageProviders();

} // namespace quillmar::host
