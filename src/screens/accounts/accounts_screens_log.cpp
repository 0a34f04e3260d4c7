/*
 * Defines the category that the header declares, under its filterable name.
 */
#include "screens/accounts/accounts_screens_log.h"

namespace quillmar {

Q_LOGGING_CATEGORY(lcAccountsScreens, "quillmar.screens.accounts")

} // namespace quillmar
