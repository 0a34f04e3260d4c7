#pragma once

#include "screens/accounts/sheet_shell.h"

namespace quillmar {

// Confirms the removal of an account, or of this device when it is the server's last
// account; answers true to remove and false to keep it.
class DeleteSheet : public SheetShell {
    Q_OBJECT

public:
    DeleteSheet(const QString &title, bool last, QWidget *parent = nullptr);

    QString heading() const;
    QString body() const;

private:
    void answer(bool remove);

    QString m_heading;
    QString m_body;
};

} // namespace quillmar
