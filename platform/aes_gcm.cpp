/*
 * Encrypts and authenticates data with AES-256-GCM through OpenSSL. seal returns a 12-byte nonce,
 * the ciphertext and a 16-byte tag in one array, and open splits the same layout, so both must
 * change together. seal throws when it fails, while open returns nothing for data it cannot
 * authenticate; both throw when no cipher context can be allocated.
 */
#include "aes_gcm.h"

#include "platform_error.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace quillmar::platform {
namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw PlatformError("cannot allocate a cipher context");
    return context;
}

auto bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

auto bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace

QByteArray AesGcm::seal(const QByteArray &key, const QByteArray &plaintext, const QByteArray &associatedData)
{
    if (key.size() != kKeySize)
        throw PlatformError("the protection key has the wrong size");
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    // Each sealing needs a new nonce: using one twice with the same key breaks GCM's secrecy and
    // its authentication.
    if (RAND_bytes(bytes(nonce), kNonceSize) != 1)
        throw PlatformError("no random bytes for a nonce");

    auto context = newContext();
    QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
    QByteArray tag(kTagSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // A null output buffer feeds in the associated data, which must precede the plaintext. The
    // second update overwrites length, so the final call writes behind the ciphertext. The tag
    // exists only after that call.
    const bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
        && EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associatedData), int(associatedData.size())) == 1
        && EVP_EncryptUpdate(context.get(), bytes(ciphertext), &length, bytes(plaintext), int(plaintext.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), bytes(ciphertext) + length, &finalLength) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(tag)) == 1;
    if (!ok)
        throw PlatformError("encryption failed");
    return nonce + ciphertext + tag;
}

std::optional<QByteArray> AesGcm::open(const QByteArray &key, const QByteArray &sealed,
                                       const QByteArray &associatedData)
{
    // 28 bytes, nonce and tag alone, are the sealed form of an empty plaintext and pass.
    if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray ciphertext = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);

    auto context = newContext();
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // The tag is set before the final call, which compares it; until that succeeds the plaintext
    // is unverified and must not be returned.
    const bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associatedData), int(associatedData.size())) == 1
        && EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, bytes(ciphertext), int(ciphertext.size())) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + length, &finalLength) == 1;
    if (!ok)
        return std::nullopt;
    return plaintext;
}

} // namespace quillmar::platform
