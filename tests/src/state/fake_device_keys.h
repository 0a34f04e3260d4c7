/*
 * Lets tests seed device keys, steer lookups and check afterwards what was looked up or destroyed.
 * ensure and put fill the same hash that lookup and isUsable read and destroy empties, and tests
 * may reach into it directly.
 */
#pragma once

#include "crypto/device_keys.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

namespace quillmar::test {

// Device keys in memory, by alias. Lookups of chosen deployments can fail, and a hook runs
// while a lookup is under way, as other work would on the event loop.
class FakeDeviceKeys final : public DeviceKeys {
public:
    QCoro::Task<std::optional<DevicePublicKey>> lookup(QString deploymentId, DeviceKeyKind kind) override
    {
        lookups.append(deploymentId);
        // Runs before failures and keys are consulted, so whatever the hook changes is seen by
        // this same lookup. The call is already recorded, even if it then fails.
        if (duringLookup)
            duringLookup(deploymentId);
        // Thrown inside the coroutine, so it reaches whoever awaits the task.
        if (const auto failure = lookupFailures.constFind(deploymentId); failure != lookupFailures.cend())
            std::rethrow_exception(*failure);
        const auto found = keys.constFind(deviceKeyAlias(deploymentId, kind));
        co_return found == keys.cend() ? std::nullopt : std::optional(*found);
    }

    QCoro::Task<DevicePublicKey> ensure(QString deploymentId, DeviceKeyKind kind) override
    {
        const QString alias = deviceKeyAlias(deploymentId, kind);
        // An existing key is returned unchanged.
        if (!keys.contains(alias))
            keys.insert(alias, DevicePublicKey{QStringLiteral("spki-") + alias, QStringLiteral("kid-") + alias});
        co_return keys.value(alias);
    }

    QCoro::Task<QString> sign(QString, DeviceKeyKind, QString, std::optional<QString>) override
    {
        co_return QStringLiteral("signature");
    }

    QCoro::Task<> destroy(QString deploymentId, DeviceKeyKind kind) override
    {
        const QString alias = deviceKeyAlias(deploymentId, kind);
        // Recorded even when no such key is held.
        destroyed.append(alias);
        keys.remove(alias);
        co_return;
    }

    QCoro::Task<bool> isUsable(QString deploymentId, DeviceKeyKind kind) override
    {
        co_return keys.contains(deviceKeyAlias(deploymentId, kind));
    }

    void put(const QString &deploymentId, const QString &keyId)
    {
        keys.insert(deviceKeyAlias(deploymentId, DeviceKeyKind::api), DevicePublicKey{QStringLiteral("spki"), keyId});
    }

    QHash<QString, DevicePublicKey> keys;
    // By deployment id, not alias: a failure hits both kinds of key.
    QHash<QString, std::exception_ptr> lookupFailures;
    std::function<void(const QString &deploymentId)> duringLookup;
    QList<QString> lookups;
    QList<QString> destroyed;
};

} // namespace quillmar::test
