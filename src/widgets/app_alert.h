#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

class QWidget;

namespace quillmar {

// One button of an alert and the answer it closes the alert with.
struct AlertAction {
    QString label;
    bool answer = false;
    bool danger = false;   // drawn in the danger colour
};

// Shows a standard alert (title, text, actions in a row at its end) on the sheet colour over the
// window's routes, and answers the action chosen. Escape, the back button or a click beside the
// alert answer false.
QCoro::Task<bool> showAppAlert(QWidget *context, QString title, QString text, QList<AlertAction> actions);

} // namespace quillmar
