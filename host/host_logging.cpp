/*
 * Defines the category once, with info as its lowest enabled level.
 */
#include "host_logging.h"

namespace quillmar::host {

Q_LOGGING_CATEGORY(lcHost, "quillmar.host", QtInfoMsg)

} // namespace quillmar::host
