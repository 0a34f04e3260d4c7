#pragma once

#include <QCoroTask>

#include <optional>

class QWidget;

namespace quillmar {

struct TotpAccount;

enum class CodeAction { copy, rename, delete_ };

// Asks what to do with an entry; nothing when the sheet is dismissed.
QCoro::Task<std::optional<CodeAction>> showCodeActionsSheet(QWidget *context, const TotpAccount &entry);

} // namespace quillmar
