/*
 * Defines the log category the header declares, enabled from info upwards.
 */
#include "platform_logging.h"

namespace quillmar::platform {

Q_LOGGING_CATEGORY(lcPlatform, "quillmar.platform", QtInfoMsg)

} // namespace quillmar::platform
