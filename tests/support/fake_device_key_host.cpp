/*
 * Answers the "quillmar/device_keys" channel from a map of P-256 keys held in memory. Every call
 * passes the same gate: a usable alias first, then the scripted failures, and only then the
 * operation on the key map. Tests reach that map through addKey, hasKey and spkiBase64, so they
 * can plant a key or get the public half that checks a signature. Nothing is answered until
 * registerChannel has run.
 */
#include "fake_device_key_host.h"

namespace quillmar::test {

using engine::EncodableMap;
using engine::EncodableValue;

FakeDeviceKeyHost::FakeDeviceKeyHost(engine::BinaryMessenger &messenger, bool registerNow)
    : m_channel(messenger, QStringLiteral("quillmar/device_keys"))
{
    if (registerNow)
        registerChannel();
}

void FakeDeviceKeyHost::registerChannel()
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResult &result) { handle(call, result); });
}

QString FakeDeviceKeyHost::spkiBase64(const QString &alias) const
{
    const auto found = m_keys.find(alias);
    return found == m_keys.end() ? QString() : found->second->spkiBase64();
}

void FakeDeviceKeyHost::addKey(const QString &alias)
{
    m_keys[alias] = std::make_unique<P256TestKey>();
}

void FakeDeviceKeyHost::handle(const engine::MethodCall &call, const engine::MethodResult &result)
{
    const EncodableValue *aliasValue = call.arguments.find(QStringLiteral("alias"));
    const QString *alias = aliasValue ? aliasValue->getIf<QString>() : nullptr;
    // A call refused here leaves no entry in calls, as it has no alias to record.
    if (!alias || alias->isEmpty()) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("alias is required"));
        return;
    }
    // Recorded before the scripted failures, so a call made to fail is still listed. When both
    // kinds of failure match, the method's wins over the alias's.
    calls.append(call.method + u' ' + *alias);
    if (const auto failure = failures.constFind(call.method); failure != failures.cend()) {
        result.error(failure->code, failure->message);
        return;
    }
    if (const auto failure = aliasFailures.constFind(*alias); failure != aliasFailures.cend()) {
        result.error(failure->code, failure->message);
        return;
    }

    const auto keyReply = [&](const P256TestKey &key) {
        return EncodableValue(EncodableMap{{QStringLiteral("xy"), key.xy()}, {QStringLiteral("storage"), "software"}});
    };
    const auto found = m_keys.find(*alias);
    if (call.method == QLatin1String("lookup")) {
        result.success(found == m_keys.end() ? EncodableValue() : keyReply(*found->second));
    } else if (call.method == QLatin1String("ensure")) {
        if (found == m_keys.end())
            addKey(*alias);
        // An existing key is kept, so repeated calls answer the same "xy". After addKey, found is
        // still the end iterator, hence the fresh lookup.
        result.success(keyReply(*m_keys.at(*alias)));
    } else if (call.method == QLatin1String("sign")) {
        const EncodableValue *digestValue = call.arguments.find(QStringLiteral("digest"));
        const QByteArray *digest = digestValue ? digestValue->getIf<QByteArray>() : nullptr;
        // A missing key is reported ahead of a bad digest.
        if (found == m_keys.end())
            result.error(QStringLiteral("key_missing"), QStringLiteral("no key"));
        else if (!digest || digest->size() != 32)
            result.error(QStringLiteral("sign_failed"), QStringLiteral("digest must be 32 bytes"));
        else
            result.success(found->second->signDigestRaw(*digest));
    } else if (call.method == QLatin1String("delete")) {
        // Erasing an unknown alias does nothing and still answers true.
        m_keys.erase(*alias);
        result.success(true);
    } else {
        result.notImplemented();
    }
}

} // namespace quillmar::test
