/*
 * Supplies the text side of the sign-in steps: a label for an organisation, a device read from
 * JSON with its name defaulted as in the sibling list, and the wire word for a check.
 */
#include "enrollment/sign_in_step.h"

#include "enrollment/sibling_devices.h"

namespace quillmar {

QString SignInOrg::label() const
{
    // Emptiness is tested without trimming. With no name, an empty host and orgId 7, the label is
    // "Organization 7".
    if (orgName && !orgName->isEmpty())
        return *orgName;
    if (orgHost && !orgHost->isEmpty())
        return *orgHost;
    return QStringLiteral("Organization ") + QString::number(orgId);
}

SignInDevice SignInDevice::fromJson(const Json &object)
{
    return {
        .deviceId = json::truncatedNumber(object, "deviceId").value_or(0),
        .deviceName = deviceNameOrUnnamed(json::text(object, "deviceName")),
        .platform = json::text(object, "platform"),
        .deviceModel = json::text(object, "deviceModel"),
        .lastUsedAt = json::lenientTime(object, "lastUsedAt"),
    };
}

QString signInCheckWire(SignInCheck check)
{
    switch (check) {
    case SignInCheck::approveOnPhone:
        return QStringLiteral("approve_on_phone");
    case SignInCheck::emailCode:
        return QStringLiteral("email_code");
    case SignInCheck::adminApproval:
        return QStringLiteral("admin_approval");
    }
    // Reached only by a value outside the three enumerators, which gives a null string.
    return {};
}

} // namespace quillmar
