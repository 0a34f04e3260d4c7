#pragma once

#include <QLoggingCategory>

namespace quillmar {

// Failures the module gets over on purpose; one line each, naming what failed and never a
// secret. Debug output is off unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcModule)

} // namespace quillmar
