/*
 * Declares a logging category that several sources can include and share.
 */
#pragma once

#include <QLoggingCategory>

namespace quillmar {

Q_DECLARE_LOGGING_CATEGORY(lcAccountsScreens)

} // namespace quillmar
