/*
 * Shows an entry whose stored secret cannot be read as a card with a danger-coloured border, its
 * name, a fixed problem line and a button for more actions. The constructor builds the row with an
 * empty title, and show() fills in the entry's name. The card acts on nothing itself: the button
 * only emits actionsRequested().
 */
#include "screens/codes/unreadable_code_card.h"

#include "codes/totp_account.h"
#include "widgets/icon_button.h"
#include "widgets/icon_view.h"
#include "widgets/outside_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

UnreadableCodeCard::UnreadableCodeCard(QWidget *parent)
    : QCard(new QWidget,
            QCardOptions{.padding = QMargins(18, 16, 14, 16),
                         .radius = 16,
                         .borderColor = ColorRef(&AppColors::danger).withOpacity(0.4)},
            parent),
      m_title(new StyledText(QString(), TextStyle{.size = 15, .weight = 600, .colour = &AppColors::text1}))
{
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    // The row goes on the content widget handed to the QCard base, not on the card itself.
    auto *row = new QHBoxLayout(child());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconView(AppIcon::error, 22, &AppColors::danger));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    auto *problem = new StyledText(QStringLiteral("Stored secret is unreadable"),
                                   TextStyle{.size = 12.5, .weight = 500, .colour = &AppColors::danger});
    problem->setObjectName(QStringLiteral("problem"));
    texts->addWidget(problem);
    // The stretch gives the texts the spare width and keeps the button at the far end.
    row->addLayout(texts, 1);
    row->addWidget(new IconButton(AppIcon::moreHoriz, QStringLiteral("More"), [this] { emit actionsRequested(); }));
}

void UnreadableCodeCard::show(const TotpAccount &entry)
{
    m_title->setText(withoutBidiControls(entry.displayName()));
    // Read back from the title so that a screen reader gets the same filtered name that is shown.
    setAccessibleName(m_title->text());
}

} // namespace quillmar
