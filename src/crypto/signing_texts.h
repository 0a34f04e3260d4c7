#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quillmar {

// The exact texts the device keys sign. The server rebuilds them byte for byte, so every
// separator, order and encoding here is fixed.
class Signing {
public:
    struct DeviceRequest {
        QString bodyHash;
        QString keyId;
        QString nonce;
        qint64 orgId = 0;
        QString path;
        qint64 timestamp = 0;
    };

    struct Response {
        bool approved = false;
        QString challengeId;
        QString keyId;
        QString signedAt;   // rfc3339() of the signing time, as sent in "signedAt"
        bool uv = false;
    };

    static QString deviceRequestV1(const DeviceRequest &request);
    // Standard base64 of the SHA-256 of the exact body bytes that are sent.
    static QString bodyHash(const QByteArray &body);
    // 16 random bytes as 32 lower-case hexadecimal digits.
    static QString nonce();
    // Lower-case hex SHA-256 of the SubjectPublicKeyInfo bytes.
    static QString keyIdFromSpki(const QByteArray &spki);
    static QString keyIdFromSpkiBase64(const QString &spkiBase64);
    static QString responseV2(const Response &response);
    static QString responseV3(const Response &response, qint64 number);
    // UTC, whole seconds: 2025-03-04T05:06:07Z.
    static QString rfc3339(const QDateTime &time);
};

} // namespace quillmar
