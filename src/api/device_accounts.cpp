/*
 * Converts the accounts answer between JSON and the structs, in both directions. Reading fills
 * gaps with defaults, and writing uses the same member names, so the two must be changed together.
 * The accounts keep their order; entries that are not objects are dropped on reading.
 */
#include "api/device_accounts.h"

namespace quillmar {

DeviceProfile DeviceProfile::fromJson(const Json &object)
{
    // Push counts as enabled and the biometric key as absent when the server says nothing.
    // Designated initialisers must stay in the order in which the struct declares its members.
    return {
        .deviceName = json::text(object, "deviceName"),
        .platform = json::text(object, "platform"),
        .pushTransport = json::text(object, "pushTransport"),
        .pushEnabled = json::boolean(object, "pushEnabled").value_or(true),
        .hasBiometricKey = json::boolean(object, "hasBiometricKey").value_or(false),
        .enrolledAt = json::lenientTime(object, "enrolledAt"),
        .lastUsedAt = json::lenientTime(object, "lastUsedAt"),
    };
}

Json DeviceProfile::toJson() const
{
    return {
        {"deviceName", json::optionalText(deviceName)},
        {"platform", json::optionalText(platform)},
        {"pushTransport", json::optionalText(pushTransport)},
        {"pushEnabled", pushEnabled},
        {"hasBiometricKey", hasBiometricKey},
        {"enrolledAt", json::timeToJson(enrolledAt)},
        {"lastUsedAt", json::timeToJson(lastUsedAt)},
    };
}

DeviceAccounts DeviceAccounts::fromJson(const Json &object)
{
    DeviceAccounts result;
    if (const Json *device = json::objectMember(object, "device"))
        result.device = DeviceProfile::fromJson(*device);
    if (const Json *accounts = json::arrayMember(object, "accounts")) {
        for (const Json &account : *accounts) {
            if (account.is_object())
                result.accounts.append(RemoteAccount::fromJson(account));
        }
    }
    return result;
}

Json DeviceAccounts::toJson() const
{
    // Started as an array so that an empty account list is written as [] and not as null.
    Json accountList = Json::array();
    for (const RemoteAccount &account : accounts)
        accountList.push_back(account.toJson());
    return {{"device", device.toJson()}, {"accounts", std::move(accountList)}};
}

} // namespace quillmar
