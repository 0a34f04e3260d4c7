/*
 * Builds a vertically centred column once, in the constructor, and keeps no state of its own. The
 * reason selects the icon, colour and heading, while the message is shown just as it was handed
 * in, so a caller passing text from outside cleans it first, as the invite screen does.
 */
#include "screens/enrollment/invite_problem_view.h"

#include "screens/enrollment/screen_frame.h"
#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

InviteProblemView::InviteProblemView(const QString &message, InviteReason reason, QWidget *parent) : QWidget(parent)
{
    // These defaults serve each reason other than used and expired, so a reason added to the enum
    // later gets this heading until it has a branch below.
    AppIcon icon = AppIcon::linkOff;
    ColorRef colour = &AppColors::danger;
    QString heading = QStringLiteral("This link isn't valid");
    if (reason == InviteReason::used) {
        icon = AppIcon::phoneLocked;
        colour = &AppColors::warning;
        heading = QStringLiteral("Already used");
    } else if (reason == InviteReason::expired) {
        icon = AppIcon::clock;
        colour = &AppColors::warning;
        heading = QStringLiteral("Invite expired");
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ScreenFrame::sideMargin, 0, ScreenFrame::sideMargin, 24);
    column->setSpacing(0);
    // Equal stretches above and below share the spare height, which keeps the block near the
    // middle at any window size.
    column->addStretch(1);
    column->addWidget(new StatusOrb(icon, colour, 88, 42), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *title = new StyledText(heading, TextRole::titleLarge);
    title->setObjectName(QStringLiteral("problemHeading"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto *body = new StyledText(message, TextRole::bodyLarge);
    body->setObjectName(QStringLiteral("problemMessage"));
    body->setAlignment(Qt::AlignHCenter);
    body->setColour(&AppColors::text2);
    column->addWidget(centredNarrow(body, 280));
    column->addSpacing(28);
    column->addWidget(new QButton(QStringLiteral("Back to start"), [this] { popToFirstRoute(this); },
                                  {.variant = QButtonVariant::secondary}));
    column->addStretch(1);
}

} // namespace quillmar
