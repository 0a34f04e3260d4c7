/*
 * Reads the activity list, giving missing members defaults and dropping list entries that are not
 * objects. ActivityPage builds each ActivityItem, which shares readRequestContext with Challenge
 * for the resource, location, risk and binding message.
 */
#include "api/activity_item.h"

namespace quillmar {

namespace {

QString challengeIdText(const Json &object)
{
    // An absent or null id becomes an empty string instead of an error.
    const auto found = object.find("challengeId");
    if (found == object.end() || found->is_null())
        return {};
    return json::writtenAsText(*found);
}

} // namespace

QString ActivityItem::subtitle() const
{
    // Empty text counts as missing, so no stray separator appears: "app" and "Oslo" give "app ·
    // Oslo", while "Oslo" alone gives "Oslo".
    QStringList parts;
    if (resource && resource->type && !resource->type->isEmpty())
        parts.append(*resource->type);
    if (location && location->display && !location->display->isEmpty())
        parts.append(*location->display);
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" · "));
    return email.value_or(QString());
}

ActivityItem ActivityItem::fromJson(const Json &object)
{
    ActivityItem item;
    item.challengeId = challengeIdText(object);
    item.flow = json::text(object, "flow").value_or(QStringLiteral("ad"));
    item.status = challengeStatusFromWire(json::text(object, "status"));
    item.email = json::text(object, "email");
    item.resolutionSource = resolutionSourceFromWire(json::text(object, "resolutionSource"));
    readRequestContext(object, item);
    item.createdAt = json::lenientTime(object, "createdAt");
    item.respondedAt = json::lenientTime(object, "respondedAt");
    item.expiresAt = json::lenientTime(object, "expiresAt");
    return item;
}

ActivityPage ActivityPage::fromJson(const Json &object)
{
    ActivityPage page;
    if (const Json *items = json::arrayMember(object, "items")) {
        // Nothing is caught here, so an exception from one item abandons the whole page.
        for (const Json &item : *items) {
            if (item.is_object())
                page.items.append(ActivityItem::fromJson(item));
        }
    }
    page.nextCursor = json::text(object, "nextCursor");
    return page;
}

} // namespace quillmar
