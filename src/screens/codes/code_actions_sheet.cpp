/*
 * Offers three actions on one entry in a sheet and returns the one picked. Nothing is copied,
 * renamed or removed here: the handlers pass on only the action, and the caller applies it to the
 * entry.
 */
#include "screens/codes/code_actions_sheet.h"

#include "codes/totp_account.h"
#include "screens/codes/code_sheet_frame.h"
#include "screens/codes/code_sheet_tiles.h"
#include "widgets/app_sheet.h"
#include "widgets/q_card.h"

#include <QVBoxLayout>

namespace quillmar {

QCoro::Task<std::optional<CodeAction>> showCodeActionsSheet(QWidget *context, const TotpAccount &entry)
{
    auto *choices = new QWidget;
    auto *column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    std::optional<QString> subtitle;
    // Without an account name the subtitle stays unset, which tells the frame there is none
    // instead of passing an empty text.
    if (!entry.accountName.isEmpty())
        subtitle = entry.accountName;
    auto frame = std::make_unique<CodeSheetFrame>(entry.displayName(), subtitle, choices);
    // Taken before the frame is moved into showAppSheet(); the frame keeps its address, so the
    // handlers can answer through it.
    CodeSheetFrame *sheet = frame.get();
    column->addWidget(makeActionTile(AppIcon::copy, QStringLiteral("Copy code"), false,
                                     [sheet] { sheet->answer(CodeAction::copy); }));
    column->addWidget(makeActionTile(AppIcon::edit, QStringLiteral("Rename"), false,
                                     [sheet] { sheet->answer(CodeAction::rename); }));
    // The only tile with the flag set, as the only one that takes the entry away.
    column->addWidget(makeActionTile(AppIcon::bin, QStringLiteral("Remove"), true,
                                     [sheet] { sheet->answer(CodeAction::delete_); }));
    return showAppSheet<CodeAction>(context, std::move(frame));
}

} // namespace quillmar
