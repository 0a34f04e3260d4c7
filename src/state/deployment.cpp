/*
 * Converts deployment records to and from their stored JSON and derives changed copies and display
 * names from them. Reading is strict about the id, the base URL and the organisation list, but
 * falls back to defaults for the status and skips damaged organisation names. The changing methods
 * are const and return a new value, so nothing is stored until the caller puts the copy back. The
 * name lookups try an organisation's own name first, then orgName, then the host in the base URL.
 */
#include "state/deployment.h"


#include <QUrl>

namespace quillmar {
namespace {

// statusFromJson searches this list, so a status added to the enum must be added here too, or its
// stored name would be read back as active.
constexpr DeploymentStatus kStatuses[] = {DeploymentStatus::active, DeploymentStatus::revoked,
                                          DeploymentStatus::keyMissing};

DeploymentStatus statusFromJson(const Json &object)
{
    const auto found = object.find("status");
    if (found == object.end() || !found->is_string())
        return DeploymentStatus::active;
    const QString name = json::toQString(*found);
    // Compares with the same names toJson writes, so the two directions cannot drift apart. The
    // match is exact, including case.
    for (const DeploymentStatus status : kStatuses) {
        if (deploymentStatusName(status) == name)
            return status;
    }
    return DeploymentStatus::active;
}

// A list of numbers, or else the older single "orgId" (0 when it is missing).
QList<qint64> orgIdsFromJson(const Json &object)
{
    const Json *list = json::arrayMember(object, "orgIds");
    // A record without the list still yields one entry: "orgId": 7 gives {7}, and a record with
    // neither member gives {0}.
    if (!list)
        return {json::truncatedNumber(object, "orgId").value_or(0)};
    QList<qint64> orgIds;
    for (const Json &element : *list) {
        const auto orgId = element.is_number() ? json::lenientInt(element) : std::nullopt;
        // One bad element rejects the whole record, because fromJson catches this and returns
        // nothing. Skipping it instead would silently drop an organisation.
        if (!orgId)
            throw JsonTypeError("\"orgIds\" must hold numbers");
        orgIds.append(*orgId);
    }
    return orgIds;
}

std::optional<QDateTime> timeFromJson(const Json &object, std::string_view key)
{
    const auto text = json::text(object, key);
    if (!text)
        return std::nullopt;
    // A text that is no ISO date counts as no time and does not reject the record. Valid times are
    // converted to UTC, so equal moments stored with different offsets compare alike.
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional(parsed.toUTC()) : std::nullopt;
}

// Lenient: the names only label what is shown, so a damaged entry is left out.
QMap<qint64, QString> orgNamesFromJson(const Json &object)
{
    QMap<qint64, QString> names;
    const Json *stored = json::objectMember(object, "orgNames");
    if (!stored)
        return names;
    for (const auto &[key, value] : stored->items()) {
        bool isNumber = false;
        // JSON keys are texts, so the id has to be parsed back. The whole key must be a number:
        // {"7": "North", "7a": "South", "8": 3} keeps only the entry for 7.
        const qint64 orgId = QString::fromStdString(key).toLongLong(&isNumber);
        if (isNumber && value.is_string())
            names.insert(orgId, json::toQString(value));
    }
    return names;
}

Json orgIdsToJson(const QList<qint64> &orgIds)
{
    Json list = Json::array();
    for (const qint64 orgId : orgIds)
        list.push_back(orgId);
    return list;
}

} // namespace

QString deploymentStatusName(DeploymentStatus status)
{
    switch (status) {
    case DeploymentStatus::active:
        return QStringLiteral("active");
    case DeploymentStatus::revoked:
        return QStringLiteral("revoked");
    case DeploymentStatus::keyMissing:
        return QStringLiteral("keyMissing");
    }
    return {};
}

Json Deployment::toJson() const
{
    // Json keeps members in the order they are inserted, so the order of this list is the stored
    // order.
    Json stored{
        {"id", json::toStd(id)},
        {"baseUrl", json::toStd(baseUrl)},
        {"orgIds", orgIdsToJson(orgIds)},
        {"tenantId", json::optionalInt(tenantId)},
        {"kind", json::toStd(enrollmentKindWire(kind))},
        {"orgName", json::optionalText(orgName)},
        {"orgHost", json::optionalText(orgHost)},
        {"apiKeyId", json::optionalText(apiKeyId)},
        {"apiPublicKey", json::optionalText(apiPublicKey)},
        {"mfaKeyId", json::optionalText(mfaKeyId)},
        {"deviceName", json::optionalText(deviceName)},
        {"pushEnabled", pushEnabled},
        {"hasBiometricKey", hasBiometricKey},
        {"enrolledAt", json::timeToJson(enrolledAt)},
        {"status", json::toStd(deploymentStatusName(status))},
    };
    if (!orgNames.isEmpty()) {
        Json names = Json::object();
        // The ids become decimal texts here, the form orgNamesFromJson parses. The map iterates by
        // ascending id, so equal records produce equal text.
        for (auto name = orgNames.cbegin(); name != orgNames.cend(); ++name)
            names[std::to_string(name.key())] = json::toStd(name.value());
        stored["orgNames"] = std::move(names);
    }
    return stored;
}

std::optional<Deployment> Deployment::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    const auto baseUrl = object.find("baseUrl");
    // Checked before anything else is read, since a record without an id or a server could be
    // neither found nor used.
    if (id == object.end() || !id->is_string() || baseUrl == object.end() || !baseUrl->is_string())
        return std::nullopt;
    try {
        Deployment deployment;
        deployment.id = json::toQString(*id);
        deployment.baseUrl = json::toQString(*baseUrl);
        deployment.orgIds = orgIdsFromJson(object);
        deployment.tenantId = json::truncatedNumber(object, "tenantId");
        deployment.kind = parseEnrollmentKind(json::text(object, "kind"));
        deployment.orgName = json::text(object, "orgName");
        deployment.orgHost = json::text(object, "orgHost");
        deployment.apiKeyId = json::text(object, "apiKeyId");
        deployment.apiPublicKey = json::text(object, "apiPublicKey");
        deployment.mfaKeyId = json::text(object, "mfaKeyId");
        deployment.deviceName = json::text(object, "deviceName");
        // An absent switch takes the same default as the struct: push on, biometric key off.
        deployment.pushEnabled = json::boolean(object, "pushEnabled").value_or(true);
        deployment.hasBiometricKey = json::boolean(object, "hasBiometricKey").value_or(false);
        deployment.enrolledAt = timeFromJson(object, "enrolledAt");
        deployment.status = statusFromJson(object);
        deployment.orgNames = orgNamesFromJson(object);
        return deployment;
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}

Deployment Deployment::copyWith(const DeploymentChanges &changes) const
{
    Deployment copy = *this;
    // Fields that are optional in the record take the whole optional, while plain ones such as
    // baseUrl are unwrapped with a star. The test before each keeps an empty change from clearing
    // a value.
    if (changes.apiKeyId)
        copy.apiKeyId = changes.apiKeyId;
    if (changes.apiPublicKey)
        copy.apiPublicKey = changes.apiPublicKey;
    if (changes.baseUrl)
        copy.baseUrl = *changes.baseUrl;
    if (changes.deviceName)
        copy.deviceName = changes.deviceName;
    if (changes.enrolledAt)
        copy.enrolledAt = changes.enrolledAt;
    if (changes.hasBiometricKey)
        copy.hasBiometricKey = *changes.hasBiometricKey;
    if (changes.mfaKeyId)
        copy.mfaKeyId = changes.mfaKeyId;
    if (changes.orgIds)
        copy.orgIds = *changes.orgIds;
    if (changes.pushEnabled)
        copy.pushEnabled = *changes.pushEnabled;
    if (changes.status)
        copy.status = *changes.status;
    return copy;
}

Deployment Deployment::withOrg(qint64 orgId, const std::optional<QString> &name) const
{
    Deployment copy = *this;
    // Adding an organisation twice leaves orgIds as it is, but a name given the second time is
    // still taken over.
    if (!servesOrg(orgId))
        copy.orgIds.append(orgId);
    if (name && !name->isEmpty()) {
        // A name equal to orgName needs no entry, as orgNameOf falls back to it. With orgName
        // "North", withOrg(7, "North") drops any older entry for 7, and orgNameOf(7) then gives
        // "North". A missing or empty name leaves an older entry alone.
        if (name == orgName)
            copy.orgNames.remove(orgId);
        else
            copy.orgNames.insert(orgId, *name);
    }
    return copy;
}

Deployment Deployment::withoutOrg(qint64 orgId) const
{
    // The copy may end up with no organisations at all; DeploymentRegistry::forgetOrg checks for
    // that and removes the deployment.
    Deployment copy = *this;
    copy.orgIds.removeAll(orgId);
    copy.orgNames.remove(orgId);
    return copy;
}

Deployment Deployment::mergeProfile(const DeviceProfile &profile) const
{
    // Key ids, base URL and organisations are not named here, so they stay as they are. Designated
    // initialisers must follow the declaration order of DeploymentChanges.
    return copyWith({
        .deviceName = profile.deviceName,
        .enrolledAt = profile.enrolledAt,
        .hasBiometricKey = profile.hasBiometricKey,
        .pushEnabled = profile.pushEnabled,
        .status = DeploymentStatus::active,
    });
}

QString Deployment::label() const
{
    // An empty name is treated like a missing one, so the label does not come out blank while the
    // base URL has a host.
    return orgName && !orgName->isEmpty() ? *orgName : serverHost();
}

std::optional<QString> Deployment::orgNameOf(qint64 orgId) const
{
    const auto own = orgNames.constFind(orgId);
    return own != orgNames.cend() ? std::optional(*own) : orgName;
}

QString Deployment::orgLabel(qint64 orgId) const
{
    const std::optional<QString> name = orgNameOf(orgId);
    return name && !name->isEmpty() ? *name : serverHost();
}

QString Deployment::serverHost() const
{
    // Only the host is returned; scheme, port and path are dropped. A base URL that does not parse
    // gives an empty text.
    return QUrl(baseUrl).host();
}

bool Deployment::servesOrg(qint64 orgId) const
{
    return orgIds.contains(orgId);
}

} // namespace quillmar
