/*
 * Gives lcScreens its single definition; the header only declares it.
 */
#include "screens/screens_log.h"

namespace quillmar {

Q_LOGGING_CATEGORY(lcScreens, "quillmar.screens")

} // namespace quillmar
