#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace quillmar {

// Asks before an organisation server is reached over plain http: true only when the person
// chose "Continue"; closing the alert any other way answers false.
QCoro::Task<bool> confirmCleartext(QWidget *context, QString host);

} // namespace quillmar
