#pragma once

#include "api/json_readers.h"

#include <QMap>
#include <QString>

#include <optional>

namespace quillmar {

// A push payload as the push channel hands it on: every member as text.
using PushPayload = QMap<QString, QString>;

// The payload as a JSON object of texts, the form requests are parsed from and toasts carry.
Json payloadToJson(const PushPayload &payload);

// The payload's value under the key; nothing when it is missing or empty.
std::optional<QString> payloadText(const PushPayload &payload, const QString &key);

// A decimal integer without anything around it ("12", "-3"); nothing for "12.5" or " 7".
std::optional<qint64> wholeNumber(const std::optional<QString> &text);

} // namespace quillmar
