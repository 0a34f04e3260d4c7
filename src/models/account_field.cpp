/*
 * Maps each account field to its JSON member name.
 */
#include "models/account_field.h"

namespace quillmar {

QString accountFieldName(AccountField field)
{
    switch (field) {
    case AccountField::pushEnabled:
        return QStringLiteral("pushEnabled");
    case AccountField::requireBiometric:
        return QStringLiteral("requireBiometric");
    case AccountField::displayName:
        return QStringLiteral("displayName");
    }
    // Getting here is undefined behaviour, so a new enumerator needs its own case above.
    Q_UNREACHABLE();
}

} // namespace quillmar
