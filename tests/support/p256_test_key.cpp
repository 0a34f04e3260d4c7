/*
 * Generates a P-256 key with OpenSSL, exports its public half, signs with it in two formats, and
 * verifies SHA-256 signatures against a public key given as DER. The key is made once in the
 * constructor and only read afterwards. A failed check() throws, whereas verifySha256Signature
 * answers false both for a bad signature and for a key it cannot parse.
 */
#include "p256_test_key.h"

#include <QCryptographicHash>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace quillmar::test {

namespace {

struct CtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(ECDSA_SIG *sig) const { ECDSA_SIG_free(sig); }
};

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

void P256TestKey::Free::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

P256TestKey::P256TestKey() : m_key(EVP_EC_gen("P-256"))
{
    check(m_key != nullptr, "EVP_EC_gen");
}

P256TestKey::~P256TestKey() = default;

QByteArray P256TestKey::spki() const
{
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, so the bytes are copied out
    // and the buffer is then released with OPENSSL_free.
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(m_key.get(), &der);
    check(length > 0, "i2d_PUBKEY");
    QByteArray result(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return result;
}

QString P256TestKey::spkiBase64() const
{
    return QString::fromLatin1(spki().toBase64());
}

QByteArray P256TestKey::xy() const
{
    // An uncompressed point is one format byte, then 32 bytes of X and 32 of Y, 65 in all. A
    // compressed point would be 33 bytes and fail the length check. The return skips the format
    // byte, leaving 64.
    unsigned char point[65];
    size_t length = 0;
    check(EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) == 1
              && length == 65,
          "public point");
    return QByteArray(reinterpret_cast<const char *>(point) + 1, 64);
}

QByteArray P256TestKey::signDigestRaw(const QByteArray &digest) const
{
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr));
    check(ctx && EVP_PKEY_sign_init(ctx.get()) == 1, "sign init");
    const auto *input = reinterpret_cast<const unsigned char *>(digest.constData());
    size_t length = 0;
    // With no output buffer this call only reports the largest size the signature can take; the
    // next call writes it and sets length to the size really used.
    check(EVP_PKEY_sign(ctx.get(), nullptr, &length, input, size_t(digest.size())) == 1, "sign size");
    QByteArray der(qsizetype(length), Qt::Uninitialized);
    check(EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(der.data()), &length, input,
                        size_t(digest.size()))
              == 1,
          "sign");

    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    // Parses just the bytes written, as der may be longer than the signature. d2i_ECDSA_SIG moves
    // the pointer it is given, hence the separate cursor.
    std::unique_ptr<ECDSA_SIG, CtxFree> signature(d2i_ECDSA_SIG(nullptr, &cursor, long(length)));
    check(signature != nullptr, "d2i_ECDSA_SIG");
    QByteArray raw(64, '\0');
    // Padding on the left keeps each number in its fixed half: an r that needs only 31 bytes gets
    // one leading zero, where an unpadded copy would start a byte too early.
    BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), reinterpret_cast<unsigned char *>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), reinterpret_cast<unsigned char *>(raw.data()) + 32, 32);
    return raw;
}

QByteArray P256TestKey::signDer(const QByteArray &data) const
{
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) == 1, "sign init");
    const auto *input = reinterpret_cast<const unsigned char *>(data.constData());
    size_t length = 0;
    check(EVP_DigestSign(ctx.get(), nullptr, &length, input, size_t(data.size())) == 1, "sign size");
    QByteArray der(qsizetype(length), Qt::Uninitialized);
    check(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(der.data()), &length, input,
                         size_t(data.size()))
              == 1,
          "sign");
    // The DER length varies with r and s, so the buffer sized for the largest case is cut to what
    // was written.
    der.truncate(qsizetype(length));
    return der;
}

bool verifySha256Signature(const QByteArray &spki, const QByteArray &data, const QByteArray &signature)
{
    const auto *cursor = reinterpret_cast<const unsigned char *>(spki.constData());
    std::unique_ptr<EVP_PKEY, CtxFree> key(d2i_PUBKEY(nullptr, &cursor, long(spki.size())));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // A mismatch gives 0 and other errors may give a negative value, so only a comparison with 1
    // counts as verified.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
        == 1;
}

} // namespace quillmar::test
