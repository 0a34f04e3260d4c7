#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace quillmar {

struct TotpAccount;

// The service and account texts as typed, or nothing when the sheet is cancelled or dismissed.
using RenamedLabels = std::pair<QString, QString>;

QCoro::Task<std::optional<RenamedLabels>> showRenameCodeSheet(QWidget *context, const TotpAccount &entry);

} // namespace quillmar
