#pragma once

#include "screens/accounts/sheet_shell.h"

#include <optional>

namespace quillmar {

class LabelledField;

// Asks for an account's new name; answers the field's text on "Save" or Enter, nothing on
// "Cancel".
class RenameSheet : public SheetShell {
    Q_OBJECT

public:
    explicit RenameSheet(const QString &currentTitle, QWidget *parent = nullptr);

    LabelledField *field() const { return m_field; }

private:
    void answer(std::optional<QString> text);

    LabelledField *m_field;
};

} // namespace quillmar
