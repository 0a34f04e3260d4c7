/*
 * Implements the key storage interface with OpenSSL and one private file per key, for a machine
 * without a TPM provider. Handles are numbers that m_objects maps to a provider or a key object. A
 * key object either arrives loaded, through openKey, or starts empty in createPersistedKey and
 * gets its key and file in finalizeKey; only then can it export or sign. Each interface operation
 * holds m_mutex throughout, and the private helpers that touch m_objects rely on that.
 */
#include "file_key_storage_providers.h"

#include "device_key_store.h"

#include "platform/platform_error.h"
#include "platform/private_file.h"
#include "platform/secret_wipe.h"
#include "platform/user_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmar::host {
namespace {

constexpr std::size_t kPublicBlobSize = kBlobHeaderSize + 2 * kCoordinateSize;
// Fixed whatever the values of r and s: two 32-byte numbers make 64 bytes.
constexpr std::size_t kSignatureSize = 2 * kCoordinateSize;

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
struct EcdsaSigFree {
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The key type alone is not enough, since an EC key may lie on another curve; prime256v1 is
// OpenSSL's name for P-256.
bool isP256(const EVP_PKEY *key)
{
    char group[32] = {};
    std::size_t length = 0;
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC
        && EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1
        && std::strcmp(group, "prime256v1") == 0;
}

Pkey generateP256Key()
{
    return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Returns the private key as unencrypted DER, or an empty array on failure. The caller has to wipe
// the result.
QByteArray encodePrivateKey(EVP_PKEY *key)
{
    // A null pointer makes OpenSSL allocate the buffer, which is then ours to free; it is cleared
    // first because it holds the private key.
    unsigned char *der = nullptr;
    const int length = i2d_PrivateKey(key, &der);
    if (length <= 0)
        return {};
    QByteArray encoded(reinterpret_cast<const char *>(der), length);
    OPENSSL_clear_free(der, std::size_t(length));
    return encoded;
}

Pkey decodePrivateKey(const QByteArray &encoded)
{
    // d2i_PrivateKey moves the pointer it is given, so it gets this local one.
    const auto *der = reinterpret_cast<const unsigned char *>(encoded.constData());
    Pkey key(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &der, encoded.size()));
    if (!key || !isP256(key.get()))
        return nullptr;
    return key;
}

void writeLittleEndian32(std::uint8_t *out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

// Needs room for kPublicBlobSize bytes in out, which exportKey checks beforehand. The layout is
// the one ExportPublicXy reads back.
bool writePublicBlob(EVP_PKEY *key, std::span<std::uint8_t> out)
{
    // The uncompressed point: 0x04, then X and Y.
    std::array<std::uint8_t, 1 + 2 * kCoordinateSize> point{};
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(), &length)
            != 1
        || length != point.size() || point[0] != 0x04)
        return false;
    writeLittleEndian32(out.data(), kP256PublicMagic);
    writeLittleEndian32(out.data() + 4, kCoordinateSize);
    // Skips the 0x04 marker: of the point's 65 bytes, the last 64 are X and Y.
    std::memcpy(out.data() + 8, point.data() + 1, 2 * kCoordinateSize);
    return true;
}

// OpenSSL gives a DER signature of varying length, while the interface wants r and s at fixed
// width, so the DER is parsed and written out again. The caller provides kSignatureSize bytes.
bool signRaw(EVP_PKEY *key, std::span<const std::uint8_t> digest, std::span<std::uint8_t> out)
{
    const std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new(key, nullptr));
    std::size_t derLength = 0;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1
        || EVP_PKEY_sign(context.get(), nullptr, &derLength, digest.data(), digest.size()) != 1)
        return false;
    // The size from the first call is an upper bound; the second call sets derLength to the length
    // really used, which the parser needs.
    std::vector<unsigned char> der(derLength);
    if (EVP_PKEY_sign(context.get(), der.data(), &derLength, digest.data(), digest.size()) != 1)
        return false;

    const unsigned char *cursor = der.data();
    const std::unique_ptr<ECDSA_SIG, EcdsaSigFree> signature(d2i_ECDSA_SIG(nullptr, &cursor, long(derLength)));
    if (!signature)
        return false;
    // Both numbers stay owned by the signature object and must not be freed here.
    const BIGNUM *r = nullptr;
    const BIGNUM *s = nullptr;
    ECDSA_SIG_get0(signature.get(), &r, &s);
    // Pads with zeros on the left, so an r of 31 bytes gets one leading zero and s still starts at
    // byte 32. A number too long for its field makes the call fail.
    return BN_bn2binpad(r, out.data(), kCoordinateSize) == int(kCoordinateSize)
        && BN_bn2binpad(s, out.data() + kCoordinateSize, kCoordinateSize) == int(kCoordinateSize);
}

} // namespace

struct FileKeyStorageProviders::Object {
    // Tells the two kinds of handle apart, so that one passed in place of the other is refused.
    bool provider = false;
    std::u16string keyName;
    Pkey key;   // null until the key is finalised
};

FileKeyStorageProviders::FileKeyStorageProviders(QString directory)
    : m_directory(directory.isEmpty() ? QDir(platform::userDataDirectory()).filePath(QStringLiteral("device-keys"))
                                      : std::move(directory))
{
}

FileKeyStorageProviders::~FileKeyStorageProviders() = default;

// Hashing gives a valid file name of fixed length for any key name, and keeps "A" and "a" apart
// where file names ignore case. The bytes go in low one first, so u"A" is hashed as 41 00 on every
// machine. Existing keys are found only as long as this scheme stays the same.
QString FileKeyStorageProviders::keyPath(const std::u16string &keyName) const
{
    QByteArray units;
    units.reserve(qsizetype(keyName.size() * 2));
    for (const char16_t unit : keyName) {
        units.append(char(unit & 0xFF));
        units.append(char(unit >> 8));
    }
    const QByteArray hash = QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex();
    return QDir(m_directory).filePath(QString::fromLatin1(hash) + QStringLiteral(".key"));
}

KeyStorageProviders::Handle FileKeyStorageProviders::add(std::unique_ptr<Object> object)
{
    // Numbers are not handed out again after a free, so a stale handle is not found instead of
    // reaching a newer object.
    const Handle handle = m_nextHandle++;
    m_objects.emplace(handle, std::move(object));
    return handle;
}

// Null for an unknown handle and for a provider's. The pointer holds only while m_mutex is held,
// as another thread may free the object afterwards.
FileKeyStorageProviders::Object *FileKeyStorageProviders::findKey(Handle key)
{
    const auto found = m_objects.find(key);
    return found == m_objects.end() || found->second->provider ? nullptr : found->second.get();
}

bool FileKeyStorageProviders::isProvider(Handle provider) const
{
    const auto found = m_objects.find(provider);
    return found != m_objects.end() && found->second->provider;
}

// Failing for the platform name makes the store move on to the software name. Each success adds a
// new object that the caller has to free.
KeyStatus FileKeyStorageProviders::openStorageProvider(const std::u16string &providerName, Handle &provider)
{
    const std::lock_guard lock(m_mutex);
    if (providerName == kPlatformCryptoProvider)
        return kStatusDeviceNotReady;   // this machine has no TPM provider
    if (providerName != kSoftwareKeyStorageProvider)
        return kStatusProviderMissing;
    auto object = std::make_unique<Object>();
    object->provider = true;
    provider = add(std::move(object));
    return kStatusSuccess;
}

KeyStatus FileKeyStorageProviders::openKey(Handle provider, const std::u16string &keyName, Handle &key)
{
    const std::lock_guard lock(m_mutex);
    if (!isProvider(provider))
        return kStatusInvalidHandle;
    std::optional<QByteArray> encoded;
    try {
        encoded = platform::readWholeFile(keyPath(keyName));
    } catch (const platform::PlatformError &) {
        return kStatusFailed;
    }
    // No file counts as key not found, which lets EnsureDeviceKey create one; a read error above
    // does not, so an unreadable key is not replaced.
    if (!encoded)
        return kStatusBadKeyset;
    // Covers the return for bad data too. Declared after the buffer, it is destroyed first, while
    // there is still something to wipe.
    const platform::WipeAtScopeEnd wipeEncoded(*encoded);
    Pkey decoded = decodePrivateKey(*encoded);
    if (!decoded)
        return kStatusBadData;
    key = add(std::make_unique<Object>(Object{false, keyName, std::move(decoded)}));
    return kStatusSuccess;
}

// Writes nothing to disk: the new object only remembers the name until finalizeKey.
KeyStatus FileKeyStorageProviders::createPersistedKey(Handle provider, const std::u16string &algorithm,
                                                      const std::u16string &keyName, Handle &key)
{
    const std::lock_guard lock(m_mutex);
    if (!isProvider(provider))
        return kStatusInvalidHandle;
    if (algorithm != kAlgorithm)
        return kStatusNotSupported;
    if (QFile::exists(keyPath(keyName)))
        return kStatusExists;
    key = add(std::make_unique<Object>(Object{false, keyName, nullptr}));
    return kStatusSuccess;
}

// Stores nothing, because the accepted values describe what this class does anyway: it signs, and
// exports only the public part.
KeyStatus FileKeyStorageProviders::setProperty(Handle key, const std::u16string &property, std::uint32_t value)
{
    const std::lock_guard lock(m_mutex);
    const Object *object = findKey(key);
    if (!object)
        return kStatusInvalidHandle;
    if (object->key)
        return kStatusBadKeyState;
    const bool supported = (property == kKeyUsageProperty && value == kAllowSigningOnly)
        || (property == kExportPolicyProperty && value == kNeverExportable);
    return supported ? kStatusSuccess : kStatusNotSupported;
}

KeyStatus FileKeyStorageProviders::finalizeKey(Handle key)
{
    const std::lock_guard lock(m_mutex);
    Object *object = findKey(key);
    if (!object)
        return kStatusInvalidHandle;
    if (object->key)
        return kStatusBadKeyState;
    const QString path = keyPath(object->keyName);
    // Checked again, since another handle may have finalised the same name after this one was
    // created.
    if (QFile::exists(path))
        return kStatusExists;

    Pkey generated = generateP256Key();
    // A failed generation becomes an empty array, so one test covers both steps.
    const platform::Wiped encoded(generated ? encodePrivateKey(generated.get()) : QByteArray());
    if (encoded->isEmpty())
        return kStatusFailed;
    try {
        platform::writePrivateFile(path, *encoded);
    } catch (const platform::PlatformError &) {
        return kStatusFailed;
    }
    // Attached only once the file is written, so after a failed write the object still counts as
    // unfinished and deleteKey leaves the disk alone.
    object->key = std::move(generated);
    return kStatusSuccess;
}

KeyStatus FileKeyStorageProviders::exportKey(Handle key, const std::u16string &blobType,
                                             std::span<std::uint8_t> output, std::uint32_t &written)
{
    const std::lock_guard lock(m_mutex);
    const Object *object = findKey(key);
    if (!object)
        return kStatusInvalidHandle;
    if (!object->key)
        return kStatusBadKeyState;
    if (blobType != kPublicBlobType)
        return kStatusNotSupported;
    // Set before the buffer is looked at, so a size query and a buffer that is too small both
    // learn the size.
    written = kPublicBlobSize;
    if (output.empty())
        return kStatusSuccess;
    if (output.size() < kPublicBlobSize)
        return kStatusBufferTooSmall;
    return writePublicBlob(object->key.get(), output) ? kStatusSuccess : kStatusFailed;
}

KeyStatus FileKeyStorageProviders::signHash(Handle key, std::span<const std::uint8_t> digest,
                                            std::span<std::uint8_t> signature, std::uint32_t &written)
{
    const std::lock_guard lock(m_mutex);
    const Object *object = findKey(key);
    if (!object)
        return kStatusInvalidHandle;
    if (!object->key)
        return kStatusBadKeyState;
    if (digest.empty())
        return kStatusInvalidParameter;
    written = kSignatureSize;
    // A size query returns before any signing, so the usual pair of calls makes one signature.
    if (signature.empty())
        return kStatusSuccess;
    if (signature.size() < kSignatureSize)
        return kStatusBufferTooSmall;
    return signRaw(object->key.get(), digest, signature) ? kStatusSuccess : kStatusFailed;
}

KeyStatus FileKeyStorageProviders::deleteKey(Handle key)
{
    const std::lock_guard lock(m_mutex);
    const Object *object = findKey(key);
    if (!object)
        return kStatusInvalidHandle;
    // An unfinished key has written no file; one found under its name would belong to another
    // handle and must stay.
    if (object->key) {
        QFile file(keyPath(object->keyName));
        if (!file.exists())
            return kStatusBadKeyset;
        if (!file.remove())
            return kStatusFailed;
    }
    // Reached only on success: after a failure the handle remains valid and the caller still has
    // to free it.
    m_objects.erase(key);
    return kStatusSuccess;
}

// Drops the handle of a provider or a key; a finished key's file stays on disk.
KeyStatus FileKeyStorageProviders::freeObject(Handle object)
{
    const std::lock_guard lock(m_mutex);
    return m_objects.erase(object) == 1 ? kStatusSuccess : kStatusInvalidHandle;
}

// Each call makes a separate instance with its own handles and mutex, so a handle means nothing to
// another instance, though both use the same default directory.
std::shared_ptr<KeyStorageProviders> CreatePlatformKeyStorageProviders()
{
    return std::make_shared<FileKeyStorageProviders>();
}

} // namespace quillmar::host
