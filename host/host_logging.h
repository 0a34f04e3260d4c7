#pragma once

#include <QLoggingCategory>

namespace quillmar::host {

// Failures the host gets over on purpose; debug output is off unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcHost)

} // namespace quillmar::host
