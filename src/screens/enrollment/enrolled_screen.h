#pragma once

#include <QCoroTask>
#include <QWidget>

namespace quillmar {

class AccountsModel;
class ScreenContext;

// Tells the person this computer is enrolled, warns when notifications cannot reach it, and
// leads to the dashboard.
class EnrolledScreen : public QWidget {
    Q_OBJECT

public:
    EnrolledScreen(ScreenContext &context, QString orgLabel, bool pushReady, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

// Leaves the enrollment road for the main shell, which becomes the only route; until the root
// view provides the shell, the navigator's first route stands in for it.
void goToDashboard(QWidget *from);

// Brings the accounts up to date once an enrollment is stored. The enrollment has succeeded
// whatever the refresh meets: the accounts model shows its failure, never the enrollment road.
QCoro::Task<> refreshAfterEnrolling(AccountsModel &accounts);

} // namespace quillmar
