#pragma once

#include <QLoggingCategory>

namespace quillmar::platform {

// Failures the platform layer gets over; debug output is off unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace quillmar::platform
