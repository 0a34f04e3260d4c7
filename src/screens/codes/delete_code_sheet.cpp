/*
 * Asks for confirmation before a code is removed, with a warning that names the entry. It builds
 * the body, puts it in a CodeSheetFrame without headings, and returns the task that yields the
 * chosen button's answer.
 */
#include "screens/codes/delete_code_sheet.h"

#include "codes/totp_account.h"
#include "screens/codes/code_sheet_frame.h"
#include "widgets/emphasis_text.h"
#include "widgets/app_sheet.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

// Not a coroutine itself: `entry` is read while the widgets are built and is not needed once the
// task is returned.
QCoro::Task<std::optional<bool>> showDeleteCodeSheet(QWidget *context, const TotpAccount &entry)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StatusOrb(AppIcon::bin, &AppColors::danger, 64, 28), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = new StyledText(QStringLiteral("Remove this code?"), TextRole::titleMedium);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(new EmphasisText(QStringLiteral("The secret for "), withoutBidiControls(entry.displayName()),
                                       QStringLiteral(" is deleted from this device. Unless you have backup codes, you "
                                                      "will lose access to that account."),
                                       TextStyle::of(TextRole::bodyMedium)));
    column->addSpacing(22);

    auto frame = std::make_unique<CodeSheetFrame>(std::nullopt, std::nullopt, body);
    // The buttons need a pointer to the frame, so they are added to the column only after the
    // frame exists. The pointer stays valid for them when ownership moves on, as they live inside
    // the frame.
    CodeSheetFrame *sheet = frame.get();
    column->addWidget(new QButton(QStringLiteral("Remove code"), [sheet] { sheet->answer(true); },
                                  QButtonOptions{.variant = QButtonVariant::dangerSolid}));
    column->addSpacing(10);
    // Answers with a bool, the type showAppSheet waits for, so Cancel differs from a dismissed
    // sheet, which gives nothing.
    column->addWidget(new QButton(QStringLiteral("Cancel"), [sheet] { sheet->answer(false); },
                                  QButtonOptions{.variant = QButtonVariant::outlined}));
    return showAppSheet<bool>(context, std::move(frame));
}

} // namespace quillmar
