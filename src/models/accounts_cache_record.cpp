/*
 * Converts the accounts cache to JSON and back. Writing keys each account array by its deployment
 * id; reading goes part by part and keeps whatever is usable, so a damaged record yields a smaller
 * cache.
 */
#include "models/accounts_cache_record.h"

namespace quillmar {

Json AccountsCacheRecord::toJson() const
{
    Json cached = Json::object();
    for (const CachedDeployment &entry : deployments) {
        Json accounts = Json::array();
        for (const RemoteAccount &account : entry.accounts)
            accounts.push_back(account.toJson());
        cached[json::toStd(entry.deploymentId)] = std::move(accounts);
    }
    Json keys = Json::array();
    for (const QString &key : order)
        keys.push_back(json::toStd(key));
    // Each inner pair starts with a string, so the braces build an object and not an array.
    return Json{{"deployments", std::move(cached)}, {"order", std::move(keys)}};
}

AccountsCacheRecord AccountsCacheRecord::fromJson(const Json &record)
{
    AccountsCacheRecord read;
    if (!record.is_object())
        return read;
    if (const auto cached = record.find("deployments"); cached != record.end() && cached->is_object()) {
        for (const auto &[deploymentId, elements] : cached->items()) {
            // For {"d1": [7], "d2": "x"} the result holds d1 with no accounts and no d2.
            if (!elements.is_array())
                continue;
            CachedDeployment entry{QString::fromStdString(deploymentId), {}};
            for (const Json &element : elements) {
                if (!element.is_object())
                    continue;
                try {
                    // Only JsonTypeError is absorbed; another exception would end the whole read.
                    entry.accounts.append(RemoteAccount::fromJson(element));
                } catch (const JsonTypeError &) {
                    // One damaged account must not cost the others.
                }
            }
            read.deployments.append(std::move(entry));
        }
    }
    // Read apart from the deployments, so either part survives damage to the other.
    if (const auto keys = record.find("order"); keys != record.end() && keys->is_array()) {
        for (const Json &key : *keys)
            read.order.append(json::writtenAsText(key));
    }
    return read;
}

} // namespace quillmar
