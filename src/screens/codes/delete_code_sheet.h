#pragma once

#include <QCoroTask>

#include <optional>

class QWidget;

namespace quillmar {

struct TotpAccount;

// True for "Remove code", false for "Cancel", nothing when the sheet is dismissed.
QCoro::Task<std::optional<bool>> showDeleteCodeSheet(QWidget *context, const TotpAccount &entry);

} // namespace quillmar
