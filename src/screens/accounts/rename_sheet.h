#pragma once

#include "screens/accounts/sheet_shell.h"

#include <optional>

namespace quillmar {

class LabelledField;

// The words of a rename sheet: what is renamed and who sees the name.
struct RenameSheetTexts {
    QString title;
    QString note;
    QString fieldLabel;
    QString hint{};
};

// Asks for a new name; answers the field's text on "Save" or Enter, whatever it is, nothing on
// "Cancel".
class RenameSheet : public SheetShell {
    Q_OBJECT

public:
    // Renaming an account.
    explicit RenameSheet(const QString &currentTitle, QWidget *parent = nullptr);
    RenameSheet(const RenameSheetTexts &texts, const QString &current, QWidget *parent = nullptr);

    LabelledField *field() const { return m_field; }

private:
    void answer(std::optional<QString> text);

    LabelledField *m_field;
};

} // namespace quillmar
