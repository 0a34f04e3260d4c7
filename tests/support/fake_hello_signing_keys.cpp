/*
 * Creates, looks up, signs with and deletes P-256 keys kept in memory by alias, as coroutines that
 * finish without waiting. Each operation first gives the scripted exception its chance, and
 * creating and signing then look at their scripted error before touching a key. Invalidated keys
 * stay in the map and are still reported by keyInfo, but no longer sign.
 */
#include "fake_hello_signing_keys.h"

#include "platform/platform_error.h"

namespace quillmar::test {

using namespace platform;

void FakeHelloSigningKeys::throwIfAsked() const
{
    // Thrown inside a coroutine, so the caller meets it on awaiting the task.
    if (throwFromPlugin)
        throw PlatformError("plug-in failed");
}

void FakeHelloSigningKeys::addKey(const QString &alias)
{
    // Replaces any key under the alias, which also clears its invalidated mark.
    m_keys[alias] = Key{std::make_unique<P256TestKey>(), false};
}

QString FakeHelloSigningKeys::spkiBase64(const QString &alias) const
{
    const auto found = m_keys.find(alias);
    return found == m_keys.end() ? QString() : found->second.key->spkiBase64();
}

QCoro::Task<HelloKeyInfo> FakeHelloSigningKeys::keyInfo(QString alias)
{
    throwIfAsked();
    const auto found = m_keys.find(alias);
    if (found == m_keys.end())
        co_return HelloKeyInfo{};
    co_return HelloKeyInfo{true, found->second.invalidated, found->second.key->spkiBase64()};
}

QCoro::Task<HelloKeyResult> FakeHelloSigningKeys::createKeys(QString alias, HelloKeyType)
{
    throwIfAsked();
    // Counts attempts that end in createError too, but not those that throw.
    ++createCount;
    if (createError)
        co_return HelloKeyResult{{}, createError};
    addKey(alias);
    co_return HelloKeyResult{m_keys.at(alias).key->spkiBase64(), std::nullopt};
}

QCoro::Task<HelloSignResult> FakeHelloSigningKeys::createSignature(QString alias, QString payload,
                                                                   std::optional<QString> promptText)
{
    throwIfAsked();
    // Noted before any error is answered, so failed signings leave their prompt here as well.
    prompts.append(promptText.value_or(QString()));
    if (signError)
        co_return HelloSignResult{{}, signError};
    const auto found = m_keys.find(alias);
    if (found == m_keys.end())
        co_return HelloSignResult{{}, HelloError{HelloErrorKind::keyNotFound, QStringLiteral("no key")}};
    if (found->second.invalidated)
        co_return HelloSignResult{{}, HelloError{HelloErrorKind::keyInvalidated, QStringLiteral("invalidated")}};
    // The signature covers the UTF-8 bytes of the payload and is handed back as base64 text.
    co_return HelloSignResult{QString::fromLatin1(found->second.key->signDer(payload.toUtf8()).toBase64()),
                              std::nullopt};
}

QCoro::Task<> FakeHelloSigningKeys::deleteKeys(QString alias)
{
    throwIfAsked();
    m_keys.erase(alias);
    co_return;
}

} // namespace quillmar::test
