/*
 * Defines the logging category that reports under the name quillmar.screens.codes.
 */
#include "screens/codes/codes_log.h"

Q_LOGGING_CATEGORY(lcCodesScreens, "quillmar.screens.codes")
