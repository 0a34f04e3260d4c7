#pragma once

#include "api/json_readers.h"
#include "api/remote_account.h"

#include <QList>
#include <QString>

namespace quillmar {

struct CachedDeployment {
    QString deploymentId;
    QList<RemoteAccount> accounts;
};

// The accounts kept between runs: each deployment's accounts, in the order the deployments
// were first cached, and the account keys in the user's order.
struct AccountsCacheRecord {
    QList<CachedDeployment> deployments;
    QList<QString> order;

    // {"deployments": {<id>: [<account>...]...}, "order": [<key>...]}
    Json toJson() const;
    // A part of another JSON type, or an account that does not read, is left out.
    static AccountsCacheRecord fromJson(const Json &record);
};

} // namespace quillmar
