/*
 * Converts an account between JSON and RemoteAccount, and derives labels and changed copies from
 * it. fromJson() and toJson() share one set of keys, so a renamed key must change in both.
 */
#include "api/remote_account.h"

namespace quillmar {

QString RemoteAccount::kindLabel() const
{
    // Lower-casing lets "AD_User" match "ad_user"; a missing kind becomes an empty string, matches
    // neither group and gets the empty label.
    const QString kind = identityKind.value_or(QString()).toLower();
    if (kind == QLatin1String("ad_user") || kind == QLatin1String("ad"))
        return QStringLiteral("Directory");
    if (kind == QLatin1String("platform_user") || kind == QLatin1String("platform"))
        return QStringLiteral("Platform");
    return {};
}

// An empty argument keeps the current value, so a display name can be replaced here but not
// cleared.
RemoteAccount RemoteAccount::copyWith(std::optional<QString> newDisplayName, std::optional<bool> newPushEnabled,
                                      std::optional<bool> newRequireBiometric) const
{
    RemoteAccount copy = *this;
    if (newDisplayName)
        copy.displayName = std::move(newDisplayName);
    if (newPushEnabled)
        copy.pushEnabled = *newPushEnabled;
    if (newRequireBiometric)
        copy.requireBiometric = *newRequireBiometric;
    return copy;
}

RemoteAccount RemoteAccount::fromJson(const Json &object)
{
    // Missing fields fall back to the struct's own defaults: id 0, push on, biometrics off.
    // Designated initialisers must stay in the order in which the members are declared.
    return {
        .id = json::lenientInt(object, "id").value_or(0),
        .orgId = json::lenientInt(object, "orgId"),
        .tenantId = json::lenientInt(object, "tenantId"),
        .tenantName = json::lenientText(object, "tenantName"),
        .email = json::text(object, "email").value_or(QString()),
        .identityKind = json::text(object, "identityKind"),
        .displayName = json::text(object, "displayName"),
        .pushEnabled = json::boolean(object, "pushEnabled").value_or(true),
        .requireBiometric = json::boolean(object, "requireBiometric").value_or(false),
    };
}

Json RemoteAccount::toJson() const
{
    return {
        {"id", id},
        {"orgId", json::optionalInt(orgId)},
        {"tenantId", json::optionalInt(tenantId)},
        {"tenantName", json::optionalText(tenantName)},
        {"email", email.toStdString()},
        {"identityKind", json::optionalText(identityKind)},
        {"displayName", json::optionalText(displayName)},
        {"pushEnabled", pushEnabled},
        {"requireBiometric", requireBiometric},
    };
}

} // namespace quillmar
