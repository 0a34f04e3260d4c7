#pragma once

#include "codes/totp_account.h"

#include "platform/protected_storage.h"

#include <QList>

namespace quillmar {

// The list of one-time-code entries in protected storage. Unlike every other store it lets
// storage failures reach the caller: losing a setup key silently would lose the account.
class SecureTotpStore {
public:
    static inline const QString kKey = QStringLiteral("totp_accounts_v1");

    explicit SecureTotpStore(platform::ProtectedStorage &storage);

    // A stored list that does not decode reads as empty, as a whole; throws PlatformError
    // when the storage itself cannot be read.
    QList<TotpAccount> load();
    // An empty list removes the key; throws PlatformError when the storage cannot be written.
    void save(const QList<TotpAccount> &accounts);

private:
    platform::ProtectedStorage &m_storage;
};

} // namespace quillmar
