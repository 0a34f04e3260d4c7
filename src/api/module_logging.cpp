/*
 * Defines the module's log category, which starts at info level.
 */
#include "api/module_logging.h"

namespace quillmar {

Q_LOGGING_CATEGORY(lcModule, "quillmar.module", QtInfoMsg)

} // namespace quillmar
