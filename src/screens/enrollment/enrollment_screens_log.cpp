/*
 * Defines the logging category that filter rules match by this name.
 */
#include "screens/enrollment/enrollment_screens_log.h"

Q_LOGGING_CATEGORY(lcEnrollmentScreens, "quillmar.screens.enrollment")
