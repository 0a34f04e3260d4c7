#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillmar::platform {

// Why the Windows Hello signing-key plug-in refused an operation.
enum class HelloErrorKind {
    keyInvalidated,
    userCancelled,
    systemCancelled,
    keyNotFound,
    verificationNotAvailable,
    notEnrolled,   // no Windows Hello enrolment on this computer
    notSupported,
    lockedOut,
    lockedOutPermanently,
    securityUpdateRequired,
    other,
};

struct HelloError {
    HelloErrorKind kind = HelloErrorKind::other;
    std::optional<QString> message;
};

struct HelloKeyInfo {
    bool exists = false;
    bool invalidated = false;
    QString publicKey;   // base64 SubjectPublicKeyInfo; empty when there is none
};

struct HelloKeyResult {
    QString publicKey;   // empty when the creation failed
    std::optional<HelloError> error;
};

struct HelloSignResult {
    QString signature;   // empty when signing failed
    std::optional<HelloError> error;
};

enum class HelloKeyType { rsa };

// Windows Hello signing keys, each kept under an alias: it signs only after the user
// verifies. Any operation may also throw PlatformError.
class HelloSigningKeys {
public:
    virtual ~HelloSigningKeys() = default;

    virtual QCoro::Task<HelloKeyInfo> keyInfo(QString alias) = 0;
    virtual QCoro::Task<HelloKeyResult> createKeys(QString alias, HelloKeyType type) = 0;
    virtual QCoro::Task<HelloSignResult> createSignature(QString alias, QString payload,
                                                         std::optional<QString> promptText) = 0;
    virtual QCoro::Task<> deleteKeys(QString alias) = 0;
};

} // namespace quillmar::platform
