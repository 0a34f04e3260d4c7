#pragma once

#include "api/json_readers.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar {

// One device of the person, as the device list gives it. Unlike the lenient server
// records, a member of the wrong type fails the whole list (JsonTypeError); only the two
// times are read leniently.
struct SiblingDevice {
    qint64 deviceId = 0;
    QString deviceName{};
    std::optional<QString> platform{};
    std::optional<QString> osVersion{};
    std::optional<QDateTime> enrolledAt{};
    std::optional<QDateTime> lastUsedAt{};
    bool pushEnabled = true;
    bool isSelf = false;   // this computer's own entry

    static SiblingDevice fromJson(const Json &object);
};

struct SiblingDevices {
    static constexpr qint64 defaultMaxDevices = 10;

    QList<SiblingDevice> devices{};
    qint64 maxDevices = defaultMaxDevices;

    static SiblingDevices fromJson(const Json &object);
};

// A device name as sent, or "Unnamed device" when it is missing or blank.
QString deviceNameOrUnnamed(const std::optional<QString> &name);

} // namespace quillmar
