#pragma once

#include "p256_test_key.h"

#include "engine/method_channel.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>

namespace quillmar::test {

// The host's side of "quillmar/device_keys" with real P-256 keys: "ensure", "lookup",
// "sign" and "delete" answer as the host does, so the signatures verify.
class FakeDeviceKeyHost {
public:
    explicit FakeDeviceKeyHost(engine::BinaryMessenger &messenger, bool registerNow = true);

    void registerChannel();

    bool hasKey(const QString &alias) const { return m_keys.contains(alias); }
    QString spkiBase64(const QString &alias) const;
    void addKey(const QString &alias);

    QStringList calls;                              // "<method> <alias>", in order
    QHash<QString, engine::MethodError> failures;        // method name: the error it answers
    QHash<QString, engine::MethodError> aliasFailures;   // alias: the error every call on it answers

private:
    void handle(const engine::MethodCall &call, const engine::MethodResult &result);

    engine::MethodChannel m_channel;
    std::map<QString, std::unique_ptr<P256TestKey>> m_keys;
};

} // namespace quillmar::test
