#pragma once

#include "api/remote_account.h"
#include "state/account_ref.h"
#include "state/deployment.h"

#include <QString>

namespace quillmar {

// An account with the deployment it lives on, as the screens show it.
struct LinkedAccount {
    AccountRef ref;
    RemoteAccount account;
    Deployment deployment;

    // The display name, the tenant name or the name of the account's organisation, else the e-mail.
    QString title() const;
    // "<tenant> · <host>" when the account has a display name and a tenant name, else the host.
    QString subtitle() const;
    // The first character of the title (or the e-mail) in upper case; "?" when both are blank.
    QString initial() const;
};

} // namespace quillmar
