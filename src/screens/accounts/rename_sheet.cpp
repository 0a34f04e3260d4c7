/*
 * Builds a sheet with a title, a note, a prefilled text field and two buttons, and closes it with
 * a result. The constructor for accounts only fills in the words and delegates to the general one.
 * Enter, "Save" and "Cancel" all end in answer(), which pops the sheet's route with the text or
 * without a value.
 */
#include "screens/accounts/rename_sheet.h"

#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

RenameSheet::RenameSheet(const QString &currentTitle, QWidget *parent)
    : RenameSheet(RenameSheetTexts{.title = QStringLiteral("Rename account"),
                                   .note = QStringLiteral("This name is stored with your account on the server."),
                                   .fieldLabel = QStringLiteral("Display name")},
                  currentTitle, parent)
{
}

RenameSheet::RenameSheet(const RenameSheetTexts &texts, const QString &current, QWidget *parent) : SheetShell(parent)
{
    QVBoxLayout *content = column();
    content->addWidget(new StyledText(texts.title, TextRole::titleMedium));
    content->addSpacing(4);
    auto *note = new StyledText(texts.note, TextRole::bodySmall);
    note->setColour(&AppColors::text2);
    content->addWidget(note);
    content->addSpacing(16);
    // The field takes the focus, so typing can start at once.
    m_field = new LabelledField(texts.fieldLabel, LabelledFieldOptions{.hint = texts.hint, .autofocus = true});
    m_field->setText(current);
    content->addWidget(m_field);
    connect(m_field, &LabelledField::submitted, this, [this](const QString &text) { answer(text); });
    content->addSpacing(18);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(new QButton(QStringLiteral("Cancel"), [this] { answer(std::nullopt); },
                                   QButtonOptions{.variant = QButtonVariant::secondary}), 1);
    buttons->addWidget(new QButton(QStringLiteral("Save"), [this] { answer(m_field->text()); },
                                   QButtonOptions{.variant = QButtonVariant::primary}), 1);
    content->addLayout(buttons);
}

// An empty field still answers an empty string on "Save", which differs from the pop without a
// value on "Cancel".
void RenameSheet::answer(std::optional<QString> text)
{
    Route *route = Route::of(this);
    // Only the current route may be popped: a second Enter or click after the sheet has been
    // popped must not close the page below it.
    if (!route || !route->isCurrent())
        return;
    if (text)
        route->navigator()->pop(*text);
    else
        route->navigator()->pop();
}

} // namespace quillmar
