#pragma once

#include <QLoggingCategory>

namespace quillmar {

// The one category every screens area logs through ("quillmar.screens").
Q_DECLARE_LOGGING_CATEGORY(lcScreens)

} // namespace quillmar
