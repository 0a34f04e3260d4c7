/*
 * Builds the sheet that edits an entry's two labels and hands back what was typed. The fields
 * start with the entry's issuer and account name; Save, or submitting the account field, answers
 * the sheet with both texts, and Cancel answers it with nothing. The entry itself is only read
 * here: storing the new labels is left to the caller, which awaits the returned task.
 */
#include "screens/codes/rename_code_sheet.h"

#include "codes/totp_account.h"
#include "screens/codes/code_sheet_frame.h"
#include "widgets/app_sheet.h"
#include "widgets/labelled_field.h"
#include "widgets/q_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

QCoro::Task<std::optional<RenamedLabels>> showRenameCodeSheet(QWidget *context, const TotpAccount &entry)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *service = new LabelledField(QStringLiteral("Service"),
                                      LabelledFieldOptions{.hint = QStringLiteral("GitHub"),
                                                           .autofocus = true,
                                                           .inputAction = LabelledFieldOptions::InputAction::next});
    service->setText(entry.issuer);
    auto *account = new LabelledField(QStringLiteral("Account"),
                                      LabelledFieldOptions{.hint = QStringLiteral("you@example.com"),
                                                           .inputHints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase,
                                                           .autocorrect = false});
    account->setText(entry.accountName);
    column->addWidget(service);
    column->addWidget(account);
    column->addSpacing(6);

    auto frame = std::make_unique<CodeSheetFrame>(QStringLiteral("Rename code"),
                                                  QStringLiteral("Only the labels change — the secret stays the same."),
                                                  form);
    // Taken before the frame is moved into showAppSheet() below, which leaves the unique_ptr
    // empty; the callbacks run later and need a pointer of their own.
    CodeSheetFrame *sheet = frame.get();
    // Passes both texts on as typed, with no trimming or empty check, so a blank label reaches the
    // caller as it is.
    const auto save = [sheet, service, account] { sheet->answer(RenamedLabels{service->text(), account->text()}); };
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new QButton(QStringLiteral("Cancel"), [sheet] { sheet->answer({}); },
                                   QButtonOptions{.variant = QButtonVariant::secondary}));
    buttons->addWidget(new QButton(QStringLiteral("Save"), save));
    column->addLayout(buttons);
    // With the sheet as context object, Qt drops this connection when the sheet is destroyed.
    QObject::connect(account, &LabelledField::submitted, sheet, save);
    return showAppSheet<RenamedLabels>(context, std::move(frame));
}

} // namespace quillmar
