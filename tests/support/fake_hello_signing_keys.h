#pragma once

#include "p256_test_key.h"

#include "platform/hello_signing_keys.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace quillmar::test {

// Windows Hello signing keys in memory, with real keys (P-256 whatever type is asked for,
// which is quick to make). Each operation can be made to fail the way the plug-in does.
class FakeHelloSigningKeys final : public platform::HelloSigningKeys {
public:
    QCoro::Task<platform::HelloKeyInfo> keyInfo(QString alias) override;
    QCoro::Task<platform::HelloKeyResult> createKeys(QString alias, platform::HelloKeyType type) override;
    QCoro::Task<platform::HelloSignResult> createSignature(QString alias, QString payload,
                                                           std::optional<QString> promptText) override;
    QCoro::Task<> deleteKeys(QString alias) override;

    void addKey(const QString &alias);
    bool hasKey(const QString &alias) const { return m_keys.contains(alias); }
    QString spkiBase64(const QString &alias) const;
    void invalidate(const QString &alias) { m_keys.at(alias).invalidated = true; }

    std::optional<platform::HelloError> createError;   // answered by createKeys instead of a key
    std::optional<platform::HelloError> signError;     // answered by createSignature instead of a signature
    bool throwFromPlugin = false;                      // every operation throws PlatformError
    int createCount = 0;
    QStringList prompts;                               // prompt texts shown, in order ("" for none)

private:
    struct Key {
        std::unique_ptr<P256TestKey> key;
        bool invalidated = false;
    };

    void throwIfAsked() const;

    std::map<QString, Key> m_keys;
};

} // namespace quillmar::test
