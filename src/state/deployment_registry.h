#pragma once

#include "api/quillmar_api.h"
#include "api/server_clock.h"
#include "crypto/device_keys.h"
#include "platform/preferences.h"
#include "platform/protected_storage.h"
#include "state/deployment.h"
#include "state/secure_json_store.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// Every deployment of this computer, persisted under "deployments_v1" in insertion order,
// with one server client each and the device keys they sign with.
class DeploymentRegistry {
public:
    static inline const QString storageKey = QStringLiteral("deployments_v1");
    static inline const QString installSentinelKey = QStringLiteral("quillmar_install_sentinel_v1");

    using ApiFactory = std::function<std::shared_ptr<QuillmarApi>(const QString &baseUrl, ServerClock &clock)>;
    using Change = std::function<Deployment(const Deployment &)>;

    DeploymentRegistry(ApiFactory apiFactory, ServerClock &clock, DeviceKeys &deviceKeys,
                       platform::ProtectedStorage &storage, platform::Preferences &prefs);
    // Closes every client, so that calls still running never reach a server clock that is gone.
    ~DeploymentRegistry();
    DeploymentRegistry(const DeploymentRegistry &) = delete;
    DeploymentRegistry &operator=(const DeploymentRegistry &) = delete;

    DeviceKeys &deviceKeys() const { return m_deviceKeys; }
    ServerClock &clock() const { return m_clock; }

    // Replaces the deployments by the stored ones, then marks those whose api key is gone
    // or was replaced as keyMissing (and active again once it is back).
    QCoro::Task<> load();

    QList<Deployment> all() const { return m_deployments; }
    std::optional<Deployment> byId(const QString &id) const;
    // Compared after normalisation; nothing for a text that is not a URL.
    std::optional<Deployment> findByBaseUrl(const QString &url) const;
    // By api or Windows Hello key id, in any letter case.
    std::optional<Deployment> findByKeyId(const QString &keyId) const;
    // By base URL when the request names one (active deployments only), else the one
    // active deployment serving the organisation.
    std::optional<Deployment> resolveForPush(const std::optional<QString> &baseUrl, qint64 orgId) const;

    // The deployment's client, made on first use. A client whose deployment is replaced or
    // removed is closed; calls still holding it finish on their own.
    std::shared_ptr<QuillmarApi> apiFor(const Deployment &deployment);

    // Ends every client's running calls and closes it: at the end of the program.
    void abortCalls();

    // A random version-4 UUID in lower-case hexadecimal.
    static QString newDeploymentId();

    QCoro::Task<DevicePublicKey> ensureKeys(QString id);
    QCoro::Task<DevicePublicKey> ensureBiometricKey(QString id);

    // Stores a registration: one deployment per normalised base URL, which keeps its id,
    // organisations and enrolment time. The invite must carry a base URL.
    QCoro::Task<Deployment> upsert(DevicePublicKey key, QString deploymentId, QString deviceName,
                                   Deployment registered);
    // Throws StateError "no deployment <id>" when there is none.
    QCoro::Task<Deployment> update(QString id, Change change);
    // Drops the deployment and its client, then destroys both of its keys.
    QCoro::Task<> remove(QString id);
    // True when the organisation was the deployment's last and the deployment went with it.
    QCoro::Task<bool> forgetOrg(QString id, qint64 orgId);
    // Wipes the deployments and keys an earlier installation left; true when anything was.
    QCoro::Task<bool> purgeIfReinstalled();

private:
    Deployment *find(const QString &id);
    void put(const Deployment &deployment);
    void closeApi(const QString &id);
    bool recordInstallation();
    void persist();

    ApiFactory m_apiFactory;
    ServerClock &m_clock;
    DeviceKeys &m_deviceKeys;
    platform::Preferences &m_prefs;
    SecureJsonStore m_store;
    QList<Deployment> m_deployments;   // in insertion order; a replaced one keeps its place
    QHash<QString, std::shared_ptr<QuillmarApi>> m_apis;
    bool m_installationRecorded = false;
};

} // namespace quillmar
