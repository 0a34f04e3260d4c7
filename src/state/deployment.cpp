#include "state/deployment.h"


#include <QUrl>

namespace quillmar {
namespace {

constexpr DeploymentStatus kStatuses[] = {DeploymentStatus::active, DeploymentStatus::revoked,
                                          DeploymentStatus::keyMissing};

DeploymentStatus statusFromJson(const Json &object)
{
    const auto found = object.find("status");
    if (found == object.end() || !found->is_string())
        return DeploymentStatus::active;
    const QString name = json::toQString(*found);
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
    if (!list)
        return {json::truncatedNumber(object, "orgId").value_or(0)};
    QList<qint64> orgIds;
    for (const Json &element : *list) {
        const auto orgId = element.is_number() ? json::lenientInt(element) : std::nullopt;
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
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional(parsed.toUTC()) : std::nullopt;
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
    return Json{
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
}

std::optional<Deployment> Deployment::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    const auto baseUrl = object.find("baseUrl");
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
        deployment.pushEnabled = json::boolean(object, "pushEnabled").value_or(true);
        deployment.hasBiometricKey = json::boolean(object, "hasBiometricKey").value_or(false);
        deployment.enrolledAt = timeFromJson(object, "enrolledAt");
        deployment.status = statusFromJson(object);
        return deployment;
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}

Deployment Deployment::copyWith(const DeploymentChanges &changes) const
{
    Deployment copy = *this;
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

Deployment Deployment::withOrg(qint64 orgId) const
{
    if (servesOrg(orgId))
        return *this;
    Deployment copy = *this;
    copy.orgIds.append(orgId);
    return copy;
}

Deployment Deployment::mergeProfile(const DeviceProfile &profile) const
{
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
    return orgName && !orgName->isEmpty() ? *orgName : serverHost();
}

QString Deployment::serverHost() const
{
    return QUrl(baseUrl).host();
}

bool Deployment::servesOrg(qint64 orgId) const
{
    return orgIds.contains(orgId);
}

} // namespace quillmar
