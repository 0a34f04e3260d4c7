/*
 * Keeps the list of enrolled deployments in memory and in protected storage, together with each
 * one's device keys and a cache of API clients by deployment id. load fills the list and checks
 * every record against the key store; after that, changes go through put or a removal and then
 * persist, which writes the whole list. Several methods are coroutines, and other operations can
 * change the list while one is suspended, so pointers from find must not be kept across a
 * co_await. A sentinel in the preferences tells a new installation from a known one, and
 * purgeIfReinstalled uses it to clear leftovers.
 */
#include "state/deployment_registry.h"

#include "api/format_error.h"
#include "state/base_url.h"
#include "state/state_error.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace quillmar {
namespace {

// Clients of servers not yet enrolled are shared by the flows that made them; the registry
// never closes them.
bool isProvisional(const QString &id)
{
    return id.startsWith(QLatin1String("provisional:"));
}

DeploymentStatus reconciledStatus(const Deployment &deployment, const std::optional<DevicePublicKey> &key)
{
    // The key must exist and, when the record names a key id, be that very key. A record without
    // an apiKeyId accepts whichever key is found.
    if (!key || (deployment.apiKeyId && *deployment.apiKeyId != key->keyId))
        return DeploymentStatus::keyMissing;
    // keyMissing is undone once the matching key is found again, whereas revoked stays revoked,
    // because finding a key says nothing about the server's decision.
    return deployment.status == DeploymentStatus::keyMissing ? DeploymentStatus::active : deployment.status;
}

} // namespace

DeploymentRegistry::DeploymentRegistry(ApiFactory apiFactory, ServerClock &clock, DeviceKeys &deviceKeys,
                                       platform::ProtectedStorage &storage, platform::Preferences &prefs)
    : m_apiFactory(std::move(apiFactory)),
      m_clock(clock),
      m_deviceKeys(deviceKeys),
      m_prefs(prefs),
      m_store(storage, storageKey)
{
}

QCoro::Task<> DeploymentRegistry::load()
{
    m_deployments.clear();
    for (const Json &element : m_store.readList()) {
        // Records that fromJson refuses are left out. Two records with the same id collapse into
        // one, the later replacing the earlier in its place.
        if (const auto deployment = Deployment::fromJson(element))
            put(*deployment);
    }

    // The ids are copied first because the loop suspends at each lookup, and a change to the list
    // meanwhile would invalidate an iterator over it.
    QList<QString> ids;
    for (const Deployment &deployment : std::as_const(m_deployments))
        ids.append(deployment.id);
    for (const QString &id : ids) {
        std::optional<DevicePublicKey> key;
        try {
            auto looking = m_deviceKeys.lookup(id, DeviceKeyKind::api);
            key = co_await std::move(looking);
        } catch (const DeviceKeyException &) {
            continue;   // the key store could not say; leave the deployment as it is
        }
        // Other operations may have run meanwhile: judge the record as it is now.
        if (Deployment *current = find(id))
            current->status = reconciledStatus(*current, key);
    }
    persist();
}

// Returns a copy, which stays valid when the list changes, unlike the pointer from find.
std::optional<Deployment> DeploymentRegistry::byId(const QString &id) const
{
    for (const Deployment &deployment : m_deployments) {
        if (deployment.id == id)
            return deployment;
    }
    return std::nullopt;
}

std::optional<Deployment> DeploymentRegistry::findByBaseUrl(const QString &url) const
{
    QString normalized;
    try {
        // Normalising first makes spellings of one server meet: an upper-case host, an explicit
        // port 443 on https or a trailing slash still matches the stored form. A text that is no
        // server URL simply matches nothing.
        normalized = normalizedBaseUrl(url);
    } catch (const FormatError &) {
        return std::nullopt;
    }
    for (const Deployment &deployment : m_deployments) {
        if (deployment.baseUrl == normalized)
            return deployment;
    }
    return std::nullopt;
}

std::optional<Deployment> DeploymentRegistry::findByKeyId(const QString &keyId) const
{
    const QString wanted = keyId.toLower();
    // Key ids are compared without regard to case, and a deployment that lacks an id cannot match
    // on it.
    const auto matches = [&wanted](const std::optional<QString> &id) { return id && id->toLower() == wanted; };
    for (const Deployment &deployment : m_deployments) {
        if (matches(deployment.apiKeyId) || matches(deployment.mfaKeyId))
            return deployment;
    }
    return std::nullopt;
}

std::optional<Deployment> DeploymentRegistry::resolveForPush(const std::optional<QString> &baseUrl,
                                                             qint64 orgId) const
{
    if (baseUrl && !baseUrl->isEmpty()) {
        const auto found = findByBaseUrl(*baseUrl);
        // A given URL is decisive: when it is unknown or its deployment is not active, there is no
        // second attempt by organisation.
        return found && found->status == DeploymentStatus::active ? found : std::nullopt;
    }
    std::optional<Deployment> serving;
    for (const Deployment &deployment : m_deployments) {
        if (deployment.status != DeploymentStatus::active || !deployment.servesOrg(orgId))
            continue;
        // Organisation ids are not unique across servers. If two active deployments serve
        // organisation 7 the result is nothing; if one of them is revoked, the other is returned.
        if (serving)
            return std::nullopt;   // ambiguous
        serving = deployment;
    }
    return serving;
}

DeploymentRegistry::~DeploymentRegistry()
{
    for (const auto &api : std::as_const(m_apis))
        api->close();
}

void DeploymentRegistry::abortCalls()
{
    // Ending a call may run its caller on; the clients are taken first.
    const auto apis = std::exchange(m_apis, {});
    // The map is already empty here, so a resumed caller that asks apiFor gets a new client and
    // does not disturb this loop.
    for (const auto &api : apis)
        api->abort();
}

std::shared_ptr<QuillmarApi> DeploymentRegistry::apiFor(const Deployment &deployment)
{
    // The cache is keyed by id alone, so a client keeps the base URL it was made with until
    // closeApi drops it, as upsert does.
    if (const auto cached = m_apis.constFind(deployment.id); cached != m_apis.cend())
        return *cached;
    auto api = m_apiFactory(deployment.baseUrl, m_clock);
    m_apis.insert(deployment.id, api);
    return api;
}

QString DeploymentRegistry::newDeploymentId()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    // Keeps the low four bits and sets the high four to 4: 0xAB becomes 0x4B.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);   // version 4
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);   // the RFC 4122 variant
    const QString hex = QString::fromLatin1(bytes.toHex());
    // The 32 hex digits are cut at 8, 12, 16 and 20, which gives groups of 8, 4, 4, 4 and 12.
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QCoro::Task<DevicePublicKey> DeploymentRegistry::ensureKeys(QString id)
{
    auto ensuring = m_deviceKeys.ensure(std::move(id), DeviceKeyKind::api);
    co_return co_await std::move(ensuring);
}

QCoro::Task<DevicePublicKey> DeploymentRegistry::ensureBiometricKey(QString id)
{
    auto ensuring = m_deviceKeys.ensure(std::move(id), DeviceKeyKind::mfa);
    co_return co_await std::move(ensuring);
}

QCoro::Task<Deployment> DeploymentRegistry::upsert(DevicePublicKey key, QString deploymentId, QString deviceName,
                                                   Deployment registered)
{
    // This and the normalisation below throw before anything is changed, so a refused enrollment
    // leaves list and storage as they were.
    if (registered.baseUrl.isEmpty())
        throw StateError("the invite names no server");
    const QString baseUrl = normalizedBaseUrl(registered.baseUrl);

    // The server decides before the id does: enrolling again with a known server updates its
    // record even if deploymentId is a different one.
    auto existing = findByBaseUrl(baseUrl);
    if (!existing)
        existing = byId(deploymentId);
    registered.id = deploymentId;
    registered.baseUrl = baseUrl;
    const Deployment base = existing ? *existing : registered;
    // With an existing record as base, its id, organisations and names are kept and the other
    // members of registered are not used. The first enrollment time also survives; the current
    // time is used only when there is none.
    const Deployment stored = base.copyWith({
        .apiKeyId = key.keyId,
        .apiPublicKey = key.publicKey,
        .baseUrl = baseUrl,
        .deviceName = deviceName,
        .enrolledAt = base.enrolledAt ? *base.enrolledAt : m_clock.now(),
        .status = DeploymentStatus::active,
    });

    // Without the sentinel the next start would take this enrollment for a leftover of an
    // earlier installation and wipe it.
    recordInstallation();
    put(stored);
    // A cached client may still belong to the earlier enrollment, so it is closed and the next
    // apiFor builds one from the stored record.
    closeApi(stored.id);
    persist();
    co_return stored;
}

QCoro::Task<Deployment> DeploymentRegistry::update(QString id, Change change)
{
    const Deployment *current = find(id);
    if (!current)
        throw StateError("no deployment " + id.toStdString());
    // The change must keep the id, since put looks the record up by it and would append a second
    // record for a new one. Nothing suspends between find and put, so no other task's change is
    // overwritten.
    const Deployment changed = change(*current);
    put(changed);
    persist();
    co_return changed;
}

QCoro::Task<> DeploymentRegistry::remove(QString id)
{
    m_deployments.removeIf([&id](const Deployment &deployment) { return deployment.id == id; });
    closeApi(id);
    // Stored before the keys go, so a failing key store cannot bring the deployment back.
    persist();
    auto destroyingApi = m_deviceKeys.destroy(id, DeviceKeyKind::api);
    co_await std::move(destroyingApi);
    auto destroyingMfa = m_deviceKeys.destroy(id, DeviceKeyKind::mfa);
    co_await std::move(destroyingMfa);
}

QCoro::Task<bool> DeploymentRegistry::forgetOrg(QString id, qint64 orgId)
{
    const Deployment *current = find(id);
    if (!current)
        co_return false;
    Deployment remaining = current->withoutOrg(orgId);
    // With organisations {7, 9}, forgetting 9 leaves {7} and returns false; forgetting 7 next
    // leaves none, so the deployment and its keys go and the result is true. An unknown deployment
    // gives false.
    if (remaining.orgIds.isEmpty()) {
        auto removing = remove(id);
        co_await std::move(removing);
        co_return true;
    }
    put(std::move(remaining));
    persist();
    co_return false;
}

QCoro::Task<bool> DeploymentRegistry::purgeIfReinstalled()
{
    // Only a sentinel that was read and is certainly absent marks a new installation; an
    // unreadable store must not wipe anything.
    try {
        if (m_prefs.getBool(installSentinelKey).value_or(false)) {
            // Remembered so that recordInstallation does not write the sentinel again at the next
            // enrollment.
            m_installationRecorded = true;
            co_return false;
        }
    } catch (const platform::PlatformError &) {
        co_return false;
    }
    // The sentinel is written before anything is wiped: a purge whose sentinel could not be
    // written would run again next start, over deployments enrolled since.
    if (!recordInstallation())
        co_return false;

    const auto stored = m_store.readList();
    // A first start with nothing stored ends here: the sentinel is now set, but nothing was
    // purged.
    if (stored.empty())
        co_return false;
    QList<QString> ids;
    for (const Json &element : stored) {
        // The ids are read from the raw JSON, not through fromJson, so keys of records that
        // fromJson would refuse are destroyed as well.
        if (const auto id = element.find("id"); id != element.end() && id->is_string())
            ids.append(json::toQString(*id));
    }
    m_store.write(Json::array());
    m_deployments.clear();
    for (const QString &id : ids) {
        auto destroyingApi = m_deviceKeys.destroy(id, DeviceKeyKind::api);
        co_await std::move(destroyingApi);
        auto destroyingMfa = m_deviceKeys.destroy(id, DeviceKeyKind::mfa);
        co_await std::move(destroyingMfa);
    }
    co_return true;
}

// The pointer leads into m_deployments and is valid only until the list is next changed.
Deployment *DeploymentRegistry::find(const QString &id)
{
    for (Deployment &deployment : m_deployments) {
        if (deployment.id == id)
            return &deployment;
    }
    return nullptr;
}

void DeploymentRegistry::put(const Deployment &deployment)
{
    // Replacing in place keeps the record's position in the list. Nothing is stored here; the
    // caller follows with persist, which lets load put many records and write once.
    if (Deployment *current = find(deployment.id))
        *current = deployment;
    else
        m_deployments.append(deployment);
}

void DeploymentRegistry::closeApi(const QString &id)
{
    if (isProvisional(id))
        return;
    // take removes the client before it is closed, and yields null when none was cached.
    if (const auto api = m_apis.take(id))
        api->close();
}

bool DeploymentRegistry::recordInstallation()
{
    if (m_installationRecorded)
        return true;
    try {
        m_prefs.setBool(installSentinelKey, true);
        // Set only after the write succeeded, so a PlatformError leaves it false.
        // purgeIfReinstalled then stops, while upsert goes on regardless.
        m_installationRecorded = true;
    } catch (const platform::PlatformError &) {
        // Tried again at the next enrollment.
    }
    return m_installationRecorded;
}

void DeploymentRegistry::persist()
{
    Json list = Json::array();
    for (const Deployment &deployment : std::as_const(m_deployments))
        list.push_back(deployment.toJson());
    m_store.write(list);
}

} // namespace quillmar
