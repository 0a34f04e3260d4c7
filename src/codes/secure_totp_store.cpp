/*
 * Keeps all entries as one JSON array under a single key, so each save replaces the whole list.
 * Absent, empty and undecodable text load as an empty list, while a failure of the storage itself
 * passes through to the caller.
 */
#include "codes/secure_totp_store.h"

#include "api/format_error.h"

namespace quillmar {

SecureTotpStore::SecureTotpStore(platform::ProtectedStorage &storage)
    : m_storage(storage)
{
}

QList<TotpAccount> SecureTotpStore::load()
{
    const auto text = m_storage.read(kKey);
    if (!text || text->isEmpty())
        return {};
    // The false turns off parse exceptions: text that is not JSON yields a discarded value, which
    // then fails the array test.
    const auto stored = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!stored.is_array())
        return {};
    QList<TotpAccount> accounts;
    accounts.reserve(static_cast<qsizetype>(stored.size()));
    try {
        for (const auto &element : stored)
            accounts.append(TotpAccount::fromJson(element));
    } catch (const FormatError &) {
        // One bad entry also discards those already read.
        return {};
    }
    return accounts;
}

void SecureTotpStore::save(const QList<TotpAccount> &accounts)
{
    if (accounts.isEmpty()) {
        m_storage.remove(kKey);
        return;
    }
    auto list = nlohmann::ordered_json::array();
    for (const auto &account : accounts)
        list.push_back(account.toJson());
    m_storage.write(kKey, QString::fromStdString(list.dump()));
}

} // namespace quillmar
