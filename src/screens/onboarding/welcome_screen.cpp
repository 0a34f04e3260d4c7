/*
 * Builds a fixed page of logo, headline and feature rows in a ScreenFrame, with two buttons in the
 * frame's bottom part. Each button creates its enrolment screen when pressed and passes it to
 * open(), which pushes it on the navigator. The screen keeps no state besides the context that it
 * hands on to those screens.
 */
#include "screens/onboarding/welcome_screen.h"

#include "screens/enrollment/add_account_screen.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/enrollment/screen_frame.h"
#include "screens/onboarding/feature_row.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/quillmar_logo.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

WelcomeScreen::WelcomeScreen(ScreenContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->addSpacing(28);
    list->addWidget(new QuillmarLogo(48), 0, Qt::AlignLeft);
    list->addSpacing(28);
    list->addWidget(new StyledText(QStringLiteral("Approvals for your\nentire stack."), TextRole::displaySmall));
    list->addSpacing(12);
    list->addWidget(new StyledText(QStringLiteral("One tap to authenticate into Active Directory, databases, VPN and "
                                                  "cloud consoles — cryptographically signed on this device."),
                                   TextRole::bodyLarge));
    list->addSpacing(32);

    // The texts are plain UTF-8 literals that the loop below turns into QStrings, so a new feature
    // needs just one more entry here.
    const struct {
        AppIcon icon;
        const char *title;
        const char *line;
    } features[] = {
        {AppIcon::bolt, "Fast push approvals", "Approve or deny in under a second"},
        {AppIcon::shield, "Hardware-backed keys", "Private keys never leave this computer"},
        {AppIcon::creditCard, "Managed by your admin", "Enroll in seconds from an invite link"},
    };
    for (const auto &feature : features) {
        list->addWidget(new FeatureRow(feature.icon, QString::fromUtf8(feature.title), QString::fromUtf8(feature.line)));
        list->addSpacing(18);
    }
    // Takes up the spare height under the rows, so they stay together at the top of the list.
    list->addStretch(1);

    frame->bottom()->addWidget(new QButton(QStringLiteral("Sign in to your organization"),
                                           [this] { open(std::make_unique<OrgSignInScreen>(m_context)); }));
    frame->bottom()->addWidget(new QButton(QStringLiteral("Activation code or invite link"),
                                           [this] { open(std::make_unique<AddAccountScreen>(m_context)); },
                                           {.variant = QButtonVariant::ghost, .compact = true}));
}

void WelcomeScreen::open(std::unique_ptr<QWidget> screen)
{
    // A push, unlike the splash's replace(), leaves this screen's route in place beneath the new
    // one. Without a navigator the new screen is simply destroyed when its unique_ptr goes out of
    // scope.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(std::move(screen));
}

} // namespace quillmar
