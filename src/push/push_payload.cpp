/*
 * Converts the all-text push payload into JSON and reads single members as optional texts or
 * strict whole numbers.
 */
#include "push/push_payload.h"

namespace quillmar {

Json payloadToJson(const PushPayload &payload)
{
    // Starting from an object makes an empty payload "{}" instead of null. Values stay texts, so
    // an org_id of 12 is written as "12".
    Json object = Json::object();
    for (auto it = payload.cbegin(); it != payload.cend(); ++it)
        object[json::toStd(it.key())] = json::toStd(it.value());
    return object;
}

std::optional<QString> payloadText(const PushPayload &payload, const QString &key)
{
    const QString value = payload.value(key);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<qint64> wholeNumber(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    bool ok = false;
    // A value outside the 64-bit range clears ok and so yields nothing too.
    const qint64 value = text->toLongLong(&ok, 10);
    // toLongLong forgives surrounding spaces; a whole number has none.
    if (!ok || text->front().isSpace() || text->back().isSpace())
        return std::nullopt;
    return value;
}

} // namespace quillmar
