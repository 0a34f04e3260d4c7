/*
 * Lists the ways to add an account as tiles, each holding a callback that builds its screen and
 * hands it to open(). That method pushes the screen onto the navigator found from this widget, so
 * this list stays underneath and going back returns to it. The stored context is what the tiles
 * pass on to the new screens.
 */
#include "screens/enrollment/add_account_screen.h"

#include "app/screen_context.h"
#include "screens/enrollment/activation_code_screen.h"
#include "screens/enrollment/method_tile.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/enrollment/paste_invite_screen.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/back_link.h"
#include "widgets/info_banner.h"
#include "widgets/navigator.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

AddAccountScreen::AddAccountScreen(ScreenContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->addWidget(new BackLink(QStringLiteral("Accounts")), 0, Qt::AlignLeft);
    list->addSpacing(18);
    list->addWidget(new StyledText(QStringLiteral("Add an account"), TextRole::headlineMedium));
    list->addSpacing(8);
    auto *body = new StyledText(
        QStringLiteral("Connect an organization to receive push approvals and generate codes on this device."),
        TextRole::bodyMedium);
    body->setColour(&AppColors::text2);
    list->addWidget(body);
    list->addSpacing(24);

    // The screen is created inside the callback, when the tile is used, so each visit starts with
    // a new, empty form and nothing is built for the ways not taken.
    list->addWidget(new MethodTile(AppIcon::signIn, QStringLiteral("Sign in to your organization"),
                                   QStringLiteral("Sign in through your browser, the way you normally do"),
                                   [this] { open(std::make_unique<OrgSignInScreen>(m_context)); }));
    list->addSpacing(12);
    list->addWidget(new MethodTile(AppIcon::dialPad, QStringLiteral("Enter activation code"),
                                   QStringLiteral("The 8-character code under the QR in your invite email"),
                                   [this] { open(std::make_unique<ActivationCodeScreen>(m_context)); }));
    list->addSpacing(12);
    list->addWidget(new MethodTile(AppIcon::link, QStringLiteral("Paste an invite link"),
                                   QStringLiteral("Use the link your administrator emailed you"),
                                   [this] { open(std::make_unique<PasteInviteScreen>(m_context)); }));
    // The stretch takes up spare height and keeps the banner at the bottom; the fixed 24 after it
    // keeps a gap above the banner when there is no height to spare.
    list->addStretch(1);
    list->addSpacing(24);
    list->addWidget(new InfoBanner(QStringLiteral("You can add as many organizations as you need — each stays "
                                                  "isolated with its own keys."),
                                   AppIcon::info));
}

// Takes ownership of the screen. Outside a navigator nothing opens, and the unique_ptr destroys
// the screen on return. The navigator is looked up at this point because the constructor runs
// before the screen has a place in one.
void AddAccountScreen::open(std::unique_ptr<QWidget> screen)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(std::move(screen));
}

} // namespace quillmar
