/*
 * Turns the server's device list into SiblingDevices, one SiblingDevice per object in the
 * "devices" array, filling defaults for members that are absent. An exception from any entry
 * leaves the outer fromJson at once, so callers get a full result or none.
 */
#include "enrollment/sibling_devices.h"

namespace quillmar {

QString deviceNameOrUnnamed(const std::optional<QString> &name)
{
    // Trimming serves the blank test alone: "  " becomes "Unnamed device", while " Desk " is
    // returned with its spaces.
    if (!name || name->trimmed().isEmpty())
        return QStringLiteral("Unnamed device");
    return *name;
}

SiblingDevice SiblingDevice::fromJson(const Json &object)
{
    json::text(object, "appVersion");   // not kept, but a wrong type still fails the list
    return {
        .deviceId = json::truncatedNumber(object, "deviceId").value_or(0),
        .deviceName = deviceNameOrUnnamed(json::text(object, "deviceName")),
        .platform = json::text(object, "platform"),
        .osVersion = json::text(object, "osVersion"),
        .enrolledAt = json::lenientTime(object, "enrolledAt"),
        .lastUsedAt = json::lenientTime(object, "lastUsedAt"),
        .pushEnabled = json::boolean(object, "pushEnabled").value_or(true),
        .isSelf = json::boolean(object, "isSelf").value_or(false),
    };
}

SiblingDevices SiblingDevices::fromJson(const Json &object)
{
    SiblingDevices result;
    if (const Json *devices = json::arrayMember(object, "devices")) {
        for (const Json &device : *devices) {
            // Elements that are not objects are skipped: [{}, 3] gives one device, with id 0 and
            // the name "Unnamed device".
            if (device.is_object())
                result.devices.append(SiblingDevice::fromJson(device));
        }
    }
    result.maxDevices = json::truncatedNumber(object, "maxDevices").value_or(defaultMaxDevices);
    return result;
}

} // namespace quillmar
