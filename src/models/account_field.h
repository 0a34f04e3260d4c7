#pragma once

#include <QString>

namespace quillmar {

// An account field the user can edit. Its name is also the JSON member sent to the server.
enum class AccountField { pushEnabled, requireBiometric, displayName };

// "pushEnabled", "requireBiometric" or "displayName".
QString accountFieldName(AccountField field);

} // namespace quillmar
