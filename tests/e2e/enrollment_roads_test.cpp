// The enrollment roads of the whole program, walked as a person walks them from a first run to
// the accounts on the dashboard: an activation code, an e-mail sign-in, and a second
// organisation on the same server. The program starts as main starts it (see whole_program.h),
// against the fake organisation server on a port of its own (never a scheme's default), and the
// checks read what the window shows.
#include "whole_program.h"

#include "screens/accounts/account_tile.h"
#include "screens/enrollment/activation_code_screen.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/enrollment/sign_in_screen.h"
#include "state/deployment_registry.h"
#include "widgets/icon_button.h"
#include "widgets/labelled_field.h"
#include "widgets/q_card.h"
#include "widgets/text_link.h"

#include <QLineEdit>

namespace quillmar {
namespace {

using test::ServerAnswer;
using test::waitUntil;

// Organisations of their own, beside the shared fixture's.
constexpr qint64 kNorthwind = 17;
constexpr qint64 kFabrikam = 18;
const QString kEmail = QStringLiteral("ana@northwind.test");
const QString kRedeemPath = QStringLiteral("/api/v1/device/redeemCode");

class EnrollmentRoadsTest : public test::WholeProgram {
protected:
    EnrollmentRoadsTest()
    {
        // Accounts without a name of their own are shown by their organisation's name.
        endpoints.addAccount(kNorthwind, {{"id", 11}, {"email", kEmail.toStdString()}});
        endpoints.addAccount(kFabrikam, {{"id", 21}, {"email", kEmail.toStdString()}});
    }

    // The program started as a person starts it the first time, up to the welcome screen past
    // the PIN it asks for.
    void startFirstRun()
    {
        setThePinOnAFirstRun();
        settle();
    }

    // Clicks the control once the screen it is on has come in.
    void tap(QWidget *control)
    {
        settle();
        click(control);
    }

    // The field whose editor a person and assistive technology know by `label`.
    LabelledField *field(const QString &label) const
    {
        for (LabelledField *candidate : top()->findChildren<LabelledField *>()) {
            if (candidate->isVisible() && candidate->editor()->accessibleName() == label)
                return candidate;
        }
        return nullptr;
    }

    void type(const QString &label, const QString &text)
    {
        LabelledField *into = field(label);
        ASSERT_NE(into, nullptr) << label.toStdString();
        into->lineEdit()->clear();
        QTest::keyClicks(into->lineEdit(), text);
        QCoreApplication::processEvents();
    }

    // The plain-http question, answered the way a person on the company network does.
    void agreeToPlainHttp()
    {
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Not a secure connection")); }));
        tap(named<QButton>(QStringLiteral("Continue")));
    }

    // "Go to dashboard", then the titles of the accounts on the home tab, in their order.
    QStringList dashboardAccounts()
    {
        settle();
        goToTheDashboard();
        settle();
        QStringList titles;
        for (AccountTile *tile : top()->findChildren<AccountTile *>()) {
            if (tile->isVisible())
                titles.append(tile->title());
        }
        return titles;
    }

    // The server exchanges this code for an invite to the organisation.
    void issueActivationCode(const QString &token, qint64 orgId, const QString &orgName)
    {
        endpoints.addInvite(token, {.orgId = orgId, .email = kEmail});
        const QString link = QStringLiteral("quillmar://enroll?v=2&d=")
            + compactInvite({{"tk", token.toStdString()},
                             {"o", orgId},
                             {"b", server.baseUrl().toStdString()},
                             {"n", orgName.toStdString()}});
        server.answerOnce(kRedeemPath, ServerAnswer::json(200, {{"deepLink", link.toStdString()}}));
    }

    void typeActivationCode()
    {
        type(QStringLiteral("Email"), kEmail);
        type(QStringLiteral("Activation code"), QStringLiteral("h4tr-8wnc"));
        tap(named<QButton>(QStringLiteral("Continue")));
    }

    // The server's address as the invite e-mail gives it: host and port, no scheme.
    QString typedServer() const { return QUrl(server.baseUrl()).authority(); }
};

TEST_F(EnrollmentRoadsTest, AnActivationCode)
{
    ASSERT_NE(QUrl(server.baseUrl()).port(), 80);
    EXPECT_EQ(run({}, [&] {
                  startFirstRun();
                  tap(named<QButton>(QStringLiteral("Activation code or invite link")));
                  tap(named<QCard>(QStringLiteral("Enter activation code")));
                  ASSERT_NE(topAs<ActivationCodeScreen>(), nullptr);

                  issueActivationCode(QStringLiteral("code-northwind"), kNorthwind, QStringLiteral("Northwind Traders"));
                  type(QStringLiteral("Server"), typedServer());
                  typeActivationCode();
                  agreeToPlainHttp();
                  confirmTheInvite();
                  EXPECT_TRUE(shows(QStringLiteral(
                      "Push MFA is now active for Northwind Traders. You'll get a request the next time you sign in.")));
                  EXPECT_EQ(server.last(kRedeemPath)->json()["code"], "H4TR8WNC");

                  EXPECT_EQ(dashboardAccounts(), QStringList{"Northwind Traders"});
              }),
              0);
    EXPECT_TRUE(endpoints.invite(QStringLiteral("code-northwind"))->used);
}

TEST_F(EnrollmentRoadsTest, AnEmailSignIn)
{
    server.answer(QStringLiteral("/api/v1/device/discover"),
                  ServerAnswer::json(200, {{"orgs", {{{"orgId", kNorthwind}, {"orgName", "Acme"}}}}}));
    endpoints.addPerson({.email = kEmail, .password = QStringLiteral("correct horse"), .orgId = kNorthwind});
    EXPECT_EQ(run({}, [&] {
                  startFirstRun();
                  tap(named<QButton>(QStringLiteral("Sign in to your organization")));
                  ASSERT_NE(topAs<OrgSignInScreen>(), nullptr);
                  tap(named<TextLink>(QStringLiteral("Use email and password instead")));
                  ASSERT_NE(topAs<SignInScreen>(), nullptr);

                  type(QStringLiteral("Server"), typedServer());
                  type(QStringLiteral("Email"), kEmail);
                  type(QStringLiteral("Password"), QStringLiteral("correct horse"));
                  tap(named<QButton>(QStringLiteral("Continue")));
                  agreeToPlainHttp();
                  waitForTheEnrolledScreen();
                  EXPECT_TRUE(shows(
                      QStringLiteral("Push MFA is now active for Acme. You'll get a request the next time you sign in.")));
                  EXPECT_EQ(server.last(QStringLiteral("/api/v1/device/login"))->json()["step"], "password");

                  EXPECT_EQ(dashboardAccounts(), QStringList{"Acme"});
              }),
              0);
}

TEST_F(EnrollmentRoadsTest, ASecondOrganisationOnTheSameServer)
{
    EXPECT_EQ(run({}, [&] {
                  startFirstRun();
                  endpoints.addInvite(QStringLiteral("link-northwind"), {.orgId = kNorthwind, .email = kEmail});
                  const Json invite = {{"tk", "link-northwind"},
                                       {"o", kNorthwind},
                                       {"b", server.baseUrl().toStdString()},
                                       {"n", "Northwind Traders"}};
                  ASSERT_TRUE(handOver(QStringLiteral("quillmar://enroll?d=") + compactInvite(invite)));
                  confirmTheInvite();
                  EXPECT_EQ(dashboardAccounts(), QStringList{"Northwind Traders"});

                  // The second organisation, by an activation code for the server already
                  // enrolled: the form offers that server with its port, and it is reached.
                  tap(named<IconButton>(QStringLiteral("Add account")));
                  tap(named<QCard>(QStringLiteral("Enter activation code")));
                  ASSERT_NE(topAs<ActivationCodeScreen>(), nullptr);
                  EXPECT_EQ(field(QStringLiteral("Server"))->text(), server.baseUrl());
                  issueActivationCode(QStringLiteral("code-fabrikam"), kFabrikam, QStringLiteral("Fabrikam Labs"));
                  typeActivationCode();
                  agreeToPlainHttp();
                  confirmTheInvite();
                  EXPECT_TRUE(shows(QStringLiteral(
                      "Push MFA is now active for Fabrikam Labs. You'll get a request the next time you sign in.")));

                  const QList<Deployment> deployments = app()->services().registry().all();
                  ASSERT_EQ(deployments.size(), 1);
                  EXPECT_EQ(deployments.front().orgIds, (QList<qint64>{kNorthwind, kFabrikam}));
                  EXPECT_EQ(dashboardAccounts(), (QStringList{"Northwind Traders", "Fabrikam Labs"}));
              }),
              0);
}

} // namespace
} // namespace quillmar
