/*
 * Checks the texts of the welcome screen and the two ways that lead on from it, each by clicking a
 * button and looking at the page the navigator then has on top.
 */
#include "onboarding_fixture.h"

#include "screens/enrollment/add_account_screen.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/onboarding/welcome_screen.h"

namespace quillmar {
namespace {

using test::click;

class WelcomeScreenTest : public test::OnboardingTest {};

TEST_F(WelcomeScreenTest, ShowsWhatTheProgramDoes)
{
    h.show(std::make_unique<WelcomeScreen>(*h.context));
    const QStringList shown = texts();
    // Each entry must equal one shown text in full, line break included; a part of a longer text
    // does not match.
    for (const QString &text : {
             QStringLiteral("Approvals for your\nentire stack."),
             QStringLiteral("One tap to authenticate into Active Directory, databases, VPN and cloud consoles — "
                            "cryptographically signed on this device."),
             QStringLiteral("Fast push approvals"),
             QStringLiteral("Approve or deny in under a second"),
             QStringLiteral("Hardware-backed keys"),
             QStringLiteral("Private keys never leave this computer"),
             QStringLiteral("Managed by your admin"),
             QStringLiteral("Enroll in seconds from an invite link"),
         }) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    h.shoot(QStringLiteral("welcome"));
}

TEST_F(WelcomeScreenTest, LeadsToBothWaysOfAddingAnOrganisation)
{
    const struct {
        const char *button;
        // A lambda without captures converts to this plain function pointer, which lets each row
        // carry its own type check.
        bool (*isExpected)(QWidget *);
    } cases[] = {
        {"Sign in to your organization", [](QWidget *top) { return qobject_cast<OrgSignInScreen *>(top) != nullptr; }},
        {"Activation code or invite link", [](QWidget *top) { return qobject_cast<AddAccountScreen *>(top) != nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Replaces the whole stack, so each case starts from one route. Without it the screen
        // opened by the first case would still be there, and the count of 2 below would not hold
        // for the second.
        h.navigator->pushAndRemoveAll(std::make_unique<Route>(std::make_unique<WelcomeScreen>(*h.context)));
        QCoreApplication::processEvents();
        click(button(QString::fromUtf8(c.button)));
        EXPECT_TRUE(c.isExpected(top()));
        EXPECT_EQ(h.navigator->routes().size(), 2) << "pushed over the welcome screen";
    }
}

} // namespace
} // namespace quillmar
