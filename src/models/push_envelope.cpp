/*
 * Turns a loosely typed JSON payload into a sign-in request. tryParse takes its members out as
 * text through pick, then reads the organisation id and the expiry from that text with strict
 * helpers. A bad challenge id, fetch token or organisation id rejects the whole payload, while a
 * bad expiry is left unset and a missing flow takes its default.
 */
#include "models/push_envelope.h"

namespace quillmar {

namespace {

// The value under the first key, or under the second when the first holds none, as text;
// nothing for a missing, empty or "null" value.
std::optional<QString> pick(const Json &payload, const char *key, const char *otherKey = nullptr)
{
    auto found = payload.find(key);
    // Only a missing key or a JSON null moves on to the second key: an empty text under
    // challenge_id counts as found, so challengeId is not read and the result is nothing.
    if ((found == payload.end() || found->is_null()) && otherKey)
        found = payload.find(otherKey);
    if (found == payload.end())
        return std::nullopt;
    QString text = json::writtenAsText(*found);
    if (text.isEmpty() || text == QLatin1String("null"))
        return std::nullopt;
    return text;
}

std::optional<qint64> wholeNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Base 10 refuses "0x1f", and a number beyond 64 bits clears ok as well.
    const qint64 value = text->toLongLong(&ok, 10);
    // toLongLong forgives surrounding spaces; a whole number has none.
    if (!ok || text->front().isSpace() || text->back().isSpace())
        return std::nullopt;
    return value;
}

std::optional<QDateTime> isoTime(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // A time without an offset is taken as local time, hence the conversion below: 12:00:00+02:00
    // becomes 10:00 UTC.
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace

bool PushEnvelope::isAdFlow() const
{
    return flow.toLower() == QLatin1String("ad");
}

std::optional<PushEnvelope> PushEnvelope::tryParse(const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    auto challengeId = pick(payload, "challenge_id", "challengeId");
    auto fetchToken = pick(payload, "fetch_token", "fetchToken");
    const auto orgId = wholeNumber(pick(payload, "org_id", "orgId"));
    if (!challengeId || !fetchToken || !orgId)
        return std::nullopt;

    PushEnvelope envelope;
    envelope.challengeId = std::move(*challengeId);
    envelope.fetchToken = std::move(*fetchToken);
    envelope.orgId = *orgId;
    envelope.expiresAt = isoTime(pick(payload, "expires_at", "expiresAt"));
    envelope.flow = pick(payload, "flow").value_or(QStringLiteral("ad"));
    envelope.baseUrl = pick(payload, "base_url", "baseUrl");
    envelope.email = pick(payload, "user_email");
    // Unlike the fallback inside pick, this one also applies when user_email is empty or the text
    // "null".
    if (!envelope.email)
        envelope.email = pick(payload, "email");
    envelope.bindingMessage = pick(payload, "binding_message", "bindingMessage");
    envelope.kind = parseChallengeKind(pick(payload, "kind"));
    envelope.appName = pick(payload, "app_name", "appName");
    return envelope;
}

} // namespace quillmar
