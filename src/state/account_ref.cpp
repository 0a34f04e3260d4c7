/*
 * Builds an account's text key: "d1", 7 and 42 give "d1#7#42".
 */
#include "state/account_ref.h"

namespace quillmar {

QString AccountRef::value() const
{
    return deploymentId + QLatin1Char('#') + QString::number(orgId) + QLatin1Char('#') + QString::number(accountId);
}

} // namespace quillmar
