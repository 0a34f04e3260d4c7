#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

using EVP_PKEY = struct evp_pkey_st;

namespace quillmar::test {

// A real P-256 key for fakes that must produce signatures a verifier accepts.
class P256TestKey {
public:
    P256TestKey();
    ~P256TestKey();
    P256TestKey(const P256TestKey &) = delete;
    P256TestKey &operator=(const P256TestKey &) = delete;

    QByteArray spki() const;        // DER SubjectPublicKeyInfo
    QString spkiBase64() const;
    QByteArray xy() const;          // X then Y, 32 bytes each
    // r then s, 32 bytes each, over a digest that is already hashed.
    QByteArray signDigestRaw(const QByteArray &digest) const;
    // DER ECDSA over the SHA-256 of the data.
    QByteArray signDer(const QByteArray &data) const;

private:
    struct Free {
        void operator()(EVP_PKEY *key) const;
    };
    std::unique_ptr<EVP_PKEY, Free> m_key;
};

// Whether the signature over the SHA-256 of the data verifies with the SubjectPublicKeyInfo:
// DER ECDSA for an EC key, PKCS #1 v1.5 for an RSA key.
bool verifySha256Signature(const QByteArray &spki, const QByteArray &data, const QByteArray &signature);

} // namespace quillmar::test
