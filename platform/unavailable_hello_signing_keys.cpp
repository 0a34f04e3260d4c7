/*
 * Gives each Windows Hello operation a fixed answer, so callers need no separate path for machines
 * without it; creating and signing report failure inside their result, not by throwing.
 */
#include "unavailable_hello_signing_keys.h"

namespace quillmar::platform {

QCoro::Task<HelloKeyInfo> UnavailableHelloSigningKeys::keyInfo(QString)
{
    co_return HelloKeyInfo{};
}

QCoro::Task<HelloKeyResult> UnavailableHelloSigningKeys::createKeys(QString, HelloKeyType)
{
    co_return HelloKeyResult{{}, HelloError{HelloErrorKind::verificationNotAvailable,
                                            QStringLiteral("Windows Hello is not available on this computer")}};
}

QCoro::Task<HelloSignResult> UnavailableHelloSigningKeys::createSignature(QString, QString, std::optional<QString>)
{
    // No key can exist here, so there is none to sign with.
    co_return HelloSignResult{{}, HelloError{HelloErrorKind::keyNotFound, QStringLiteral("no Windows Hello key")}};
}

QCoro::Task<> UnavailableHelloSigningKeys::deleteKeys(QString)
{
    // Having nothing to delete counts as done, so removal can be awaited without handling an
    // error.
    co_return;
}

} // namespace quillmar::platform
