/*
 * Builds the texts that get signed, together with the hashes, nonces and times that go into them.
 * Request fields are joined by line breaks and response fields by vertical bars, with a version
 * name in front.
 */
#include "crypto/signing_texts.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace quillmar {

QString Signing::deviceRequestV1(const DeviceRequest &request)
{
    // An empty field still keeps its place, so the text has eight lines whatever the request
    // holds.
    return QStringList{
        QStringLiteral("quillmar-device-request-v1"),
        QStringLiteral("POST"),
        request.path,
        QString::number(request.orgId),
        request.keyId,
        request.nonce,
        QString::number(request.timestamp),
        request.bodyHash,
    }
        .join(u'\n');
}

QString Signing::bodyHash(const QByteArray &body)
{
    // This hash is base64, while key ids are hexadecimal; the two forms are not interchangeable.
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64());
}

QString Signing::nonce()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

QString Signing::keyIdFromSpki(const QByteArray &spki)
{
    return QString::fromLatin1(QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toHex());
}

// Hashing the decoded bytes gives one key the same id however its base64 was wrapped or padded.
QString Signing::keyIdFromSpkiBase64(const QString &spkiBase64)
{
    // The default decoder skips line breaks and accepts missing padding.
    return keyIdFromSpki(QByteArray::fromBase64(spkiBase64.toLatin1()));
}

QString Signing::responseV2(const Response &response)
{
    return QStringList{
        QStringLiteral("quillmar-mfa-response-v2"),
        response.challengeId,
        response.approved ? QStringLiteral("approve") : QStringLiteral("deny"),
        response.signedAt,
        response.uv ? QStringLiteral("uv=true") : QStringLiteral("uv=false"),
        response.keyId,
    }
        .join(u'|');
}

QString Signing::responseV3(const Response &response, qint64 number)
{
    // The version 2 fields come first and the number last, so 42 ends the text with "|n=42".
    return QStringList{
        QStringLiteral("quillmar-mfa-response-v3"),
        response.challengeId,
        response.approved ? QStringLiteral("approve") : QStringLiteral("deny"),
        response.signedAt,
        response.uv ? QStringLiteral("uv=true") : QStringLiteral("uv=false"),
        response.keyId,
        QStringLiteral("n=") + QString::number(number),
    }
        .join(u'|');
}

QString Signing::rfc3339(const QDateTime &time)
{
    // The conversion must come first because the Z states UTC. Fractions are cut, not rounded:
    // 05:06:07.900 gives 05:06:07Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + u'Z';
}

} // namespace quillmar
