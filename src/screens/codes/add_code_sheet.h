#pragma once

#include <QCoroTask>

#include <optional>

class QWidget;

namespace quillmar {

enum class AddCodeMethod { scan, manual };

// Asks how to add a code; nothing when the sheet is dismissed.
QCoro::Task<std::optional<AddCodeMethod>> showAddCodeSheet(QWidget *context);

} // namespace quillmar
