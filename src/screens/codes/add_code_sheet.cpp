/*
 * Puts two tiles in a sheet and hands back the one that was tapped. Each tile answers through the
 * frame, and the task returned by showAppSheet() carries that answer to the caller.
 */
#include "screens/codes/add_code_sheet.h"

#include "screens/codes/code_sheet_frame.h"
#include "screens/codes/code_sheet_tiles.h"
#include "widgets/app_sheet.h"
#include "widgets/q_card.h"

#include <QVBoxLayout>

namespace quillmar {

QCoro::Task<std::optional<AddCodeMethod>> showAddCodeSheet(QWidget *context)
{
    auto *choices = new QWidget;
    auto *column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The frame comes before the tiles because their handlers need its address. The column is
    // already the layout of `choices`, so tiles added afterwards still appear inside the frame.
    auto frame = std::make_unique<CodeSheetFrame>(QStringLiteral("Add a code"),
                                                  QStringLiteral("Set up two-factor authentication for another service."),
                                                  choices);
    // Moving the unique_ptr below does not move the frame itself, so this pointer stays right in
    // the handlers.
    CodeSheetFrame *sheet = frame.get();
    column->addWidget(makeMethodTile(AppIcon::qrCode, QStringLiteral("Scan a QR code"),
                                     QStringLiteral("Point your camera at the code on your screen"),
                                     [sheet] { sheet->answer(AddCodeMethod::scan); }));
    column->addWidget(makeMethodTile(AppIcon::keyboard, QStringLiteral("Enter a setup key"),
                                     QStringLiteral("Type the secret your service gave you"),
                                     [sheet] { sheet->answer(AddCodeMethod::manual); }));
    return showAppSheet<AddCodeMethod>(context, std::move(frame));
}

} // namespace quillmar
