/*
 * Drives the invite enrollment screens against a fake server, from the confirmation card through
 * the registering steps to the enrolled screen or a failure. The tests that show an invite call
 * start() first, put an InviteScreen up for a payload and wait for its confirm or problem view,
 * because the details arrive asynchronously. The helpers read the widgets of the top page, so
 * their result depends on which screen is on top when they are called. What a running registration
 * looks like is sampled inside the fake server's request handlers, while the step that sent the
 * request is still unfinished. The last test covers the plain-http alert on its own.
 */
#include "enrollment_screens_fixture.h"

#include "screens/enrollment/confirm_cleartext.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/enrollment/enrollment_progress_bar.h"
#include "screens/enrollment/enrollment_step_row.h"
#include "screens/enrollment/invite_confirm_view.h"
#include "screens/enrollment/invite_problem_view.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/enrollment/registering_screen.h"
#include "widgets/detail_row.h"
#include "widgets/monogram.h"
#include "widgets/route.h"

#include <QTest>

namespace quillmar {
namespace {

using test::ServerAnswer;
using test::waitUntil;
using Marker = EnrollmentStepRow::Marker;

const QString enrollPath = QStringLiteral("/api/v1/device/enroll");
const QString listPath = QStringLiteral("/api/v1/device/accounts/list");
const QString detailsPath = QStringLiteral("/ad/getEnrollmentDetails");

class InviteScreensTest : public test::EnrollmentScreensTest {
protected:
    // Hidden rows count here, unlike in detailRows(). Comparing the result with a list of steps
    // relies on findChildren() returning the rows in the order they were added to the page.
    QList<Marker> markers() const
    {
        QList<Marker> shown;
        for (EnrollmentStepRow *row : top()->findChildren<EnrollmentStepRow *>())
            shown.append(row->marker());
        return shown;
    }

    // Rows the screen keeps but hides are skipped, so the result is what a person sees.
    // isVisible() also needs the window itself to be shown; without that the list would be empty.
    QList<std::pair<QString, QString>> detailRows() const
    {
        QList<std::pair<QString, QString>> rows;
        for (DetailRow *row : top()->findChildren<DetailRow *>()) {
            if (row->isVisible())
                rows.append({row->label(), row->value()});
        }
        return rows;
    }

    // The screen goes to the harness with the unique_ptr. The returned pointer is for looking at
    // it and is valid just as long as its route keeps the page.
    InviteScreen *showInvite(const InvitePayload &payload)
    {
        return harness.show(std::make_unique<InviteScreen>(*harness.context, payload));
    }

    // Confirms an invite of "Acme" and follows it to the enrolled screen, noting the step
    // markers while the first listing of the accounts is on its way.
    void enrollAcme()
    {
        showInvite(invite(QStringLiteral("tok-acme"), {.email = QStringLiteral("ann@example.com"),
                                                       .orgName = QStringLiteral("Acme"),
                                                       .orgHost = QStringLiteral("acme.example.com")}));
        // An ASSERT leaves this helper but not the test that called it. That is why the helper
        // returns void, and why a caller still runs its own checks after a failure in here.
        ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
        // Installed before the button is pressed, so that the first listing already meets it. The
        // handler runs while the screen waits for its answer, which is the moment the last step is
        // running. When a listing is requested with another screen on top, the guard keeps the
        // earlier samples.
        harness.server.handle(listPath, [this](const test::ReceivedRequest &) {
            if (auto *registering = topAs<RegisteringScreen>()) {
                markersWhileListing = markers();
                barWhileListing = registering->findChild<EnrollmentProgressBar *>()->value();
                poppableWhileRunning = harness.navigator->currentRoute()->allowsPop();
            }
            return ServerAnswer::json(200, {{"device", {{"deviceName", "Desk"}}}, {"accounts", nlohmann::json::array()}});
        });
        // The registering screen has to be on top as soon as press() returns, so the next check
        // does not wait for it.
        press(QStringLiteral("Enroll this device"));
        ASSERT_NE(topAs<RegisteringScreen>(), nullptr);
        shoot(QStringLiteral("registering-running"));
        ASSERT_TRUE(waitForTop<EnrolledScreen>());
    }

    QList<Marker> markersWhileListing;
    // The starting values are ones the checks reject: -1 is no position of the bar, and the flag
    // below starts as the opposite of what is expected. A listing that never came therefore fails
    // the test instead of passing unnoticed.
    qreal barWhileListing = -1;
    bool poppableWhileRunning = true;
};

TEST_F(InviteScreensTest, AnInviteIsConfirmedEnrolledStepByStepAndWarnsWithoutAPushChannel)
{
    // The argument decides about the warning at the end: false leads to the banner about
    // notifications, while true in the next test leads to no banner.
    start(false);
    showInvite(invite(QStringLiteral("tok-acme"), {.email = QStringLiteral("ann@example.com"),
                                                   .orgName = QStringLiteral("Acme"),
                                                   .orgHost = QStringLiteral("acme.example.com")}));
    shoot(QStringLiteral("invite-loading"));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));

    EXPECT_TRUE(shows(QStringLiteral("DEVICE ENROLLMENT")));
    EXPECT_TRUE(shows(QStringLiteral("You've been invited")));
    EXPECT_TRUE(shows(QStringLiteral("Acme")));
    EXPECT_TRUE(shows(QStringLiteral("acme.example.com")));
    EXPECT_EQ(top()->findChild<Monogram *>()->letter(), "A");
    // Server names the host the device talks to, not the organisation's own acme.example.com. A
    // role would add a third row between these two.
    const QList<std::pair<QString, QString>> expectedRows = {{"User", "ann@example.com"}, {"Server", "127.0.0.1"}};
    EXPECT_EQ(detailRows(), expectedRows);
    // The fake server is reached over http: the internal-server warning comes first.
    const QStringList expectedBanners = {
        "127.0.0.1 is an internal server without https. Continue only on your company network or VPN.",
        "A hardware key pair will be generated and bound to this device. It cannot be exported."};
    EXPECT_EQ(banners(), expectedBanners);
    EXPECT_TRUE(shows(QStringLiteral("Only continue if you recognise 127.0.0.1 as your organization's server.")));
    shoot(QStringLiteral("invite-confirm"));
    // Leaves the first invite without confirming it, so enrollAcme() can use the same token. It
    // also resets the routes: start, invite and enrolled screen then make up the three counted
    // below.
    harness.navigator->popUntilFirst();

    enrollAcme();
    // Listing the accounts is the fourth step. With three of four steps done the bar stands at 3 /
    // 4 = 0.75, so the running step adds nothing to it yet.
    EXPECT_EQ(markersWhileListing, (QList<Marker>{Marker::done, Marker::done, Marker::done, Marker::running}));
    EXPECT_DOUBLE_EQ(barWhileListing, 0.75);
    // The route refuses to be left while the registration runs. It gives way once a step has
    // failed, which the device limit test checks.
    EXPECT_FALSE(poppableWhileRunning);

    // The registering route was replaced: the invite screen is right below.
    ASSERT_EQ(harness.navigator->routes().size(), 3);
    EXPECT_NE(qobject_cast<InviteScreen *>(harness.navigator->routes()[1]->page()), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("Device enrolled")));
    EXPECT_TRUE(shows(QStringLiteral("Push MFA is now active for Acme. You'll get a request the next time you sign in.")));
    EXPECT_EQ(banners(), QStringList{"Notifications are turned off for Quillmar, so requests will not reach you. Turn "
                                     "them on in your device settings."});
    EXPECT_EQ(harness.services->registry().all().size(), 1);
    shoot(QStringLiteral("enrolled-no-push"));

    // Going back would offer the invite, now used, again.
    QTest::keyClick(top(), Qt::Key_Escape);
    // Escape and the mouse's back button are two separate ways back, so both are tried before the
    // routes are counted.
    QTest::mouseClick(top(), Qt::BackButton);
    EXPECT_EQ(harness.navigator->routes().size(), 3);
    EXPECT_NE(topAs<EnrolledScreen>(), nullptr);

    // Without a shell from the root view the first route stands in for the dashboard.
    press(QStringLiteral("Go to dashboard"));
    EXPECT_EQ(harness.navigator->routes().size(), 1);
    EXPECT_EQ(top(), startPage);
}

TEST_F(InviteScreensTest, WithAPushChannelTheDashboardIsTheOnlyRoute)
{
    start(true);
    QWidget *shell = nullptr;
    // The factory hands the widget's ownership on with the unique_ptr, and shell keeps a plain
    // pointer for the comparison with top(). It stays null until the factory runs, so the ASSERT
    // after the button press shows that the dashboard came from here.
    harness.context->setMainShellFactory([&shell](int initialTab) {
        EXPECT_EQ(initialTab, 0);
        auto made = std::make_unique<QWidget>();
        shell = made.get();
        return made;
    });
    enrollAcme();
    EXPECT_TRUE(banners().isEmpty());
    shoot(QStringLiteral("enrolled"));
    // The column of the screens before it: at most 560 wide, centred, inset 24 on each side.
    const QButton *dashboard = button(QStringLiteral("Go to dashboard"));
    ASSERT_TRUE(dashboard);
    // The button fills the column inside its insets: 560 - 2 * 24 = 512. Its left edge at 84 is
    // the inset of 24 plus 60 beside the centred column, which fits a window 680 wide.
    EXPECT_EQ(dashboard->mapTo(&harness.window, QPoint()).x(), 84);
    EXPECT_EQ(dashboard->width(), 512);

    press(QStringLiteral("Go to dashboard"));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(harness.navigator->routes().size(), 1);
    EXPECT_EQ(top(), shell);
    // The dashboard is the first and last route now, so Escape has nothing to go back to and must
    // leave it in place.
    QTest::keyClick(harness.navigator, Qt::Key_Escape);
    EXPECT_EQ(top(), shell);
}

// An enrollment used to be reported as failed ("Couldn't register", "Nothing was changed") when
// the accounts refresh after it failed on another deployment's key; "Try again" then failed on
// the used invite.
TEST_F(InviteScreensTest, ARefreshFailingAfterTheEnrollmentIsStoredLeavesItASuccess)
{
    start();
    // Has to come before the enrollment, since the refresh at its end is what meets the broken
    // deployment. It is also one of the two registry entries counted below.
    addBrokenDeployment();
    enrollAcme();
    EXPECT_TRUE(shows(QStringLiteral("Push MFA is now active for Acme. You'll get a request the next time you sign in.")));
    EXPECT_EQ(harness.services->registry().all().size(), 2);
    // The refresh's failure is the accounts model's to show.
    EXPECT_EQ(harness.services->accounts().lastError(),
              "Couldn't refresh the accounts of elsewhere.example.com on this computer. Try again in a moment.");
}

// A second organisation on the same server used to be announced under the first one's name.
TEST_F(InviteScreensTest, ASecondOrganisationOnTheSameServerIsAnnouncedByItsOwnName)
{
    start();
    enrollAcme();
    harness.navigator->popUntilFirst();
    // The last argument puts this invite in organisation 8 instead of the fixture's org, while the
    // server stays the same.
    showInvite(invite(QStringLiteral("tok-fabrikam"), {.orgName = QStringLiteral("Fabrikam Labs")}, 8));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
    press(QStringLiteral("Enroll this device"));
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_TRUE(shows(
        QStringLiteral("Push MFA is now active for Fabrikam Labs. You'll get a request the next time you sign in.")));
    // A registry entry stands for a server, not for an organisation. The second enrollment
    // therefore adds 8 to the orgIds of the existing entry, behind the first one, and the size
    // stays 1.
    ASSERT_EQ(harness.services->registry().all().size(), 1);
    EXPECT_EQ(harness.services->registry().all().front().orgIds, (QList<qint64>{org, 8}));
}

TEST_F(InviteScreensTest, ANamelessOrganisationAndARoleShowInTheCard)
{
    start();
    // Queued before the screen is shown, because showing it sends the request. The answer has no
    // organisation name, and its role begins with U+202E, a character that reverses the display
    // order of the text after it.
    harness.server.answerOnce(detailsPath, ServerAnswer::json(200, {{"reason", "ok"},
                                                                    {"email", "ann@example.com"},
                                                                    {"role", "\u202EAuditor"},
                                                                    {"roleSource", "job_title"}}));
    showInvite(invite(QStringLiteral("tok-role")));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));

    EXPECT_TRUE(shows(QStringLiteral("your organization")));
    // The monogram takes its letter from the text that stands in for the name: "your organization"
    // gives a capital Y.
    EXPECT_EQ(top()->findChild<Monogram *>()->letter(), "Y");
    // Checked with ASSERT because the next lines index into the list. The role takes index 1 and
    // moves Server from there to index 2.
    ASSERT_EQ(detailRows().size(), 3);
    EXPECT_EQ(detailRows()[1].second, "Auditor");   // without the right-to-left override
    EXPECT_EQ(detailRows()[2], (std::pair<QString, QString>{"Server", "127.0.0.1"}));
}

TEST_F(InviteScreensTest, AnInviteThatCannotBeUsedIsExplainedWithAWayBack)
{
    start();
    // The payloads are made by functions so that each case prepares the server only when its turn
    // comes. The damaged answer is queued for the next request, and if it were set up in advance
    // the first case would use it up.
    const struct {
        const char *name;
        std::function<InvitePayload()> make;
        const char *heading;
        const char *message;   // nullptr: any text but the heading's
    } cases[] = {
        {"used", [&] { return invite(QStringLiteral("t-used"), {.reason = QStringLiteral("used")}); }, "Already used",
         "This invite has already been used — check your other phone."},
        {"expired", [&] { return invite(QStringLiteral("t-old"), {.reason = QStringLiteral("expired")}); },
         "Invite expired", "This invite expired. Ask your administrator for a new one."},
        {"unknown",
         [&] {
             // Starts from a payload that works and changes just the token, so the token is the
             // one reason for the failure.
             InvitePayload unknown = invite(QStringLiteral("t-known"));
             unknown.token = QStringLiteral("t-nobody-issued");
             return unknown;
         },
         "This link isn't valid", "This link isn't valid."},
        {"network",
         [&] {
             // Port 1 on the loopback address is expected to refuse the connection, which gives a
             // network failure without leaving this computer. The wording is left open by the
             // nullptr below; any text that is not empty passes.
             InvitePayload unreachable = invite(QStringLiteral("t-far"));
             unreachable.baseUrl = QStringLiteral("http://127.0.0.1:1");
             return unreachable;
         },
         "This link isn't valid", nullptr},
        // A damaged answer is no server failure; it used to leave the spinner turning.
        {"damaged answer",
         [&] {
             // The status is 200 and the reason is "ok", but email is a number where text belongs.
             // The failure therefore arises in reading the answer, not in the server's verdict.
             harness.server.answerOnce(detailsPath, ServerAnswer::json(200, {{"reason", "ok"}, {"email", 5}}));
             return invite(QStringLiteral("t-damaged"));
         },
         "This link isn't valid",
         "This invite couldn't be checked on this computer. Try again, or ask your administrator for a new one."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        showInvite(c.make());
        ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteProblemView *>() != nullptr; }));
        const auto *heading = top()->findChild<StyledText *>(QStringLiteral("problemHeading"));
        const auto *message = top()->findChild<StyledText *>(QStringLiteral("problemMessage"));
        EXPECT_EQ(heading->text(), c.heading);
        if (c.message)
            EXPECT_EQ(message->text(), c.message);
        else
            EXPECT_FALSE(message->text().isEmpty());
        // Spaces become hyphens in the picture's name: "damaged answer" is saved as
        // invite-problem-damaged-answer.
        shoot(QStringLiteral("invite-problem-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
        // Besides checking the button, this returns to the start page, so that each case begins
        // with the same routes.
        press(QStringLiteral("Back to start"));
        EXPECT_EQ(top(), startPage);
    }
}

TEST_F(InviteScreensTest, ADeviceLimitFailsTheRegistrationOnItsStepWithARetry)
{
    start();
    int attempts = 0;
    bool poppableWhileRegistering = true;
    QList<Marker> markersWhileRegistering;
    // Answers each attempt alike, so the retry further down fails as well. The samples are taken
    // before the refusal is sent, while the third step is still running.
    harness.server.handle(enrollPath, [&](const test::ReceivedRequest &) {
        ++attempts;
        markersWhileRegistering = markers();
        poppableWhileRegistering = harness.navigator->currentRoute()->allowsPop();
        return ServerAnswer::json(409, {{"error", "max_devices"}});
    });
    showInvite(invite(QStringLiteral("tok-limit"), {.orgName = QStringLiteral("Acme")}));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
    press(QStringLiteral("Enroll this device"));
    // The pointer is used again after "Try again": a retry runs on the same screen and does not
    // open a new one.
    auto *registering = topAs<RegisteringScreen>();
    ASSERT_NE(registering, nullptr);
    ASSERT_TRUE(waitUntil([&] { return registering->error().has_value(); }));

    EXPECT_EQ(markersWhileRegistering, (QList<Marker>{Marker::done, Marker::done, Marker::running, Marker::ahead}));
    EXPECT_FALSE(poppableWhileRegistering);
    // The failure stays on the step that was running, and the listing after it was never begun.
    EXPECT_EQ(markers(), (QList<Marker>{Marker::done, Marker::done, Marker::failed, Marker::ahead}));
    EXPECT_TRUE(shows(QStringLiteral("Couldn't register")));
    EXPECT_TRUE(shows(QStringLiteral("Nothing was changed on your device.")));
    EXPECT_TRUE(shows(QStringLiteral("Your account already has the maximum number of phones. Sign out of an old phone "
                                     "from Settings › Devices on another phone, or ask your administrator to remove "
                                     "one, then try again.")));
    EXPECT_NE(button(QStringLiteral("Try again")), nullptr);
    EXPECT_NE(button(QStringLiteral("Cancel")), nullptr);
    shoot(QStringLiteral("registering-failed"));

    press(QStringLiteral("Try again"));
    // The count is needed beside the error, because an error alone could still be the one from the
    // first attempt.
    ASSERT_TRUE(waitUntil([&] { return attempts == 2 && registering->error().has_value(); }));

    // Once failed, the route may be left with Escape.
    QTest::keyClick(harness.navigator, Qt::Key_Escape);
    // Escape goes back one route, to the invite. Cancel, in the next test, goes all the way to the
    // start page.
    EXPECT_NE(topAs<InviteScreen>(), nullptr);
}

TEST_F(InviteScreensTest, CancelLeavesAFailedRegistrationForTheStart)
{
    start();
    harness.server.answerOnce(enrollPath, ServerAnswer::json(409, {{"error", "different_person"}}));
    showInvite(invite(QStringLiteral("tok-other")));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
    press(QStringLiteral("Enroll this device"));
    // The screen is looked up anew in each round, and the null check comes first because another
    // screen may be on top.
    ASSERT_TRUE(waitUntil([&] { return topAs<RegisteringScreen>() && topAs<RegisteringScreen>()->error(); }));
    // The expected text is taken from the failure type instead of being repeated here. The check
    // is thus about the server's "different_person" being turned into that failure, and it
    // survives a change of wording.
    EXPECT_EQ(*topAs<RegisteringScreen>()->error(), DifferentPersonFailure(QString()).userMessage());
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(top(), startPage);
}

TEST_F(InviteScreensTest, AKeyThatCannotBeMadeFailsTheSecondStepWithItsText)
{
    start();
    // Makes the key host's "ensure" call fail. That is the second step, so the registration stops
    // before the third one, where the refusals of the server end it.
    harness.keyHost.failures.insert(QStringLiteral("ensure"),
                                    engine::MethodError{QStringLiteral("key_failed"), QStringLiteral("tpm busy"), {}});
    showInvite(invite(QStringLiteral("tok-key")));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
    press(QStringLiteral("Enroll this device"));
    ASSERT_TRUE(waitUntil([&] { return topAs<RegisteringScreen>() && topAs<RegisteringScreen>()->error(); }));
    EXPECT_EQ(markers(), (QList<Marker>{Marker::done, Marker::failed, Marker::ahead, Marker::ahead}));
    const QString error = *topAs<RegisteringScreen>()->error();
    // The message is a fixed opening followed by the exception's own text. Only these parts are
    // compared, and the whole message is printed when one is missing.
    EXPECT_TRUE(error.startsWith(QLatin1String("Could not complete enrollment. DeviceKeyException("))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("tpm busy"))) << error.toStdString();
}

// What keep() leaves behind for the test to poll. value starts as true so that a false must have
// come from the alert; for an expected true it is done that shows there was an answer.
struct Answer {
    bool done = false;
    bool value = true;
};

// Both parameters are taken by value, so they live in the coroutine's frame while it is suspended.
// The caller drops the returned task, and the shared Answer stays valid for both sides whichever
// finishes first.
QCoro::Task<> keep(QCoro::Task<bool> task, std::shared_ptr<Answer> out)
{
    out->value = co_await std::move(task);
    // Set after value, since the test reads value as soon as it sees done.
    out->done = true;
}

TEST_F(InviteScreensTest, ThePlainHttpAlertNamesTheHostAndAnswersTrueOnlyForContinue)
{
    const struct {
        const char *how;
        bool expected;
    } cases[] = {{"Escape", false}, {"Cancel", false}, {"Continue", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto answer = std::make_shared<Answer>();
        keep(confirmCleartext(startPage, QStringLiteral("intranet.local")), answer);
        // Gives the alert a turn of the event loop to appear before its texts are looked for.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shows(QStringLiteral("Not a secure connection")));
        EXPECT_TRUE(shows(QStringLiteral(
            "intranet.local is an internal server that does not use https. Your sign-in will cross your company "
            "network unencrypted.\n\nOnly continue if you are on your company network or VPN and this is the address "
            "your administrator gave you.")));
        // Escape is a key sent to the navigator, while the other two cases name a button of the
        // alert. Closing it without a choice must count as a refusal, like Cancel.
        if (QString::fromLatin1(c.how) == QLatin1String("Escape")) {
            shoot(QStringLiteral("plain-http-alert"));
            QTest::keyClick(harness.navigator, Qt::Key_Escape);
        } else {
            answerAlert(QString::fromLatin1(c.how));
        }
        ASSERT_TRUE(waitUntil([&] { return answer->done; }));
        EXPECT_EQ(answer->value, c.expected);
        EXPECT_EQ(top(), startPage);
    }
}

} // namespace
} // namespace quillmar
