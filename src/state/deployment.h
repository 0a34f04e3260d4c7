#pragma once

#include "api/device_accounts.h"
#include "api/json_readers.h"
#include "state/enrollment_kind.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quillmar {


enum class DeploymentStatus { active, revoked, keyMissing };

// The member's own name, as it is stored.
QString deploymentStatusName(DeploymentStatus status);

// What a copy of a deployment changes; a field left empty keeps the current value, so no
// copy ever sets a field back to nothing.
struct DeploymentChanges {
    std::optional<QString> apiKeyId{};
    std::optional<QString> apiPublicKey{};
    std::optional<QString> baseUrl{};
    std::optional<QString> deviceName{};
    std::optional<QDateTime> enrolledAt{};
    std::optional<bool> hasBiometricKey{};
    std::optional<QString> mfaKeyId{};
    std::optional<QList<qint64>> orgIds{};
    std::optional<bool> pushEnabled{};
    std::optional<DeploymentStatus> status{};
};

// One organisation server this computer is enrolled with. Every change makes a new record;
// id, tenantId, kind, orgName and orgHost never change.
struct Deployment {
    QString id;        // a version-4 UUID, or "provisional:..." for a record never stored
    QString baseUrl;   // normalised
    QList<qint64> orgIds;   // in the order they were added, without repeats
    std::optional<qint64> tenantId;
    EnrollmentKind kind = EnrollmentKind::ad;
    std::optional<QString> orgName;
    std::optional<QString> orgHost;
    std::optional<QString> apiKeyId;
    std::optional<QString> apiPublicKey;
    std::optional<QString> mfaKeyId;
    std::optional<QString> deviceName;
    bool pushEnabled = true;
    bool hasBiometricKey = false;
    std::optional<QDateTime> enrolledAt;
    DeploymentStatus status = DeploymentStatus::active;
    // The names of organisations added later on the same server whose name is not `orgName`;
    // stored as "orgNames" only when there are any.
    QMap<qint64, QString> orgNames;

    // The fifteen members in declaration order, nulls included, then "orgNames" when set.
    Json toJson() const;
    // Nothing when "id" or "baseUrl" is not a text or a typed member has another type.
    static std::optional<Deployment> fromJson(const Json &object);

    Deployment copyWith(const DeploymentChanges &changes) const;
    // Also keeps the organisation's own name, when one is given.
    Deployment withOrg(qint64 orgId, const std::optional<QString> &name = std::nullopt) const;
    // Drops the organisation and the name kept for it.
    Deployment withoutOrg(qint64 orgId) const;
    // The server's record of this device, which also makes the deployment active again.
    Deployment mergeProfile(const DeviceProfile &profile) const;

    // The organisation's name, or the server's host when there is none.
    QString label() const;
    // The name of one of its organisations: its own when known, else `orgName`.
    std::optional<QString> orgNameOf(qint64 orgId) const;
    // `label` for one of its organisations.
    QString orgLabel(qint64 orgId) const;
    QString serverHost() const;
    bool servesOrg(qint64 orgId) const;

    friend bool operator==(const Deployment &, const Deployment &) = default;
};

} // namespace quillmar
