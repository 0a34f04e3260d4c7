/*
 * Drives the two sign-in screens against a fake server: the one with email and password, and the
 * one that sends the person to a browser. The email form asks about plain http, looks up the
 * organisations, sends the password and then moves through phases until an enrollment token leads
 * to the enrolled screen. The browser screen opens a page, takes the callback that comes back as a
 * link, exchanges its code and passes on to the same email sign-in for whatever is left to do.
 * Time is moved by hand through the harness's timers and clock, so polls and expiry happen exactly
 * when a test says so.
 */
#include "enrollment_screens_fixture.h"

#include "enrollment/app_sign_in.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/enrollment/sign_in_screen.h"
#include "widgets/back_link.h"
#include "widgets/q_card.h"
#include "widgets/setting_row.h"

#include <QUrlQuery>

namespace quillmar {
namespace {

using test::click;
using test::ServerAnswer;
using test::waitUntil;
using Json = nlohmann::ordered_json;
using Phase = SignInScreen::Phase;

const QString loginPath = QStringLiteral("/api/v1/device/login");
const QString exchangePath = QStringLiteral("/api/v1/device/appSignIn/exchange");
const QString discoverPath = QStringLiteral("/api/v1/device/discover");
const QString resetPath = QStringLiteral("/api/v1/device/resetPassword");
// The person most tests sign in as. submit() types this address, so a test with somebody else has
// to fill in the form itself.
const QString ann = QStringLiteral("ann@example.com");

class SignInScreensTest : public test::EnrollmentScreensTest {
protected:
    SignInScreensTest()
    {
        // Member initialisers run before this body, so acme, declared at the end of the class, is
        // ready to use. With a single organisation in the answer the sign-in skips the choice of
        // one.
        harness.server.answer(discoverPath, ServerAnswer::json(200, {{"orgs", Json::array({acme})}}));
    }

    // The steps sent to the login endpoint, in order.
    QStringList loginSteps() const
    {
        // A login request without a step would add an empty string rather than be skipped, so it
        // shows up when a test compares the list.
        QStringList steps;
        for (const auto &request : harness.server.received()) {
            if (request.path == loginPath)
                steps.append(QString::fromStdString(request.json().value("step", std::string())));
        }
        return steps;
    }

    // The check is what the fake server asks for after the right password, for example
    // "email_code". Without one the password alone leads to the enrollment.
    void addAnn(std::optional<QString> check = std::nullopt)
    {
        endpoints.addPerson({.email = ann, .password = QStringLiteral("pw"), .orgId = org, .check = check});
    }

    SignInScreen *openForm() { return harness.show(std::make_unique<SignInScreen>(*harness.context)); }

    // Fills the form for the fake server and continues through the plain-http question.
    void submit(const QString &password = QStringLiteral("pw"))
    {
        // "Continue" is chosen twice: first on the form, then in the alert about plain http. Once
        // that question has been accepted for a server, the same screen does not ask it again, so
        // a later attempt there has to press the form's button without this helper.
        type(field(QStringLiteral("Server")), harness.server.baseUrl());
        type(field(QStringLiteral("Email")), ann);
        type(field(QStringLiteral("Password")), password);
        press(QStringLiteral("Continue"));
        answerAlert(QStringLiteral("Continue"));
    }

    // The phase alone is not enough to go on with. While an action or a poll is running, a click
    // may do nothing or have to wait, so this also waits until the screen is idle.
    bool waitForPhase(SignInScreen *screen, Phase phase)
    {
        return waitUntil([&] { return screen->phase() == phase && !screen->busy() && !screen->polling(); });
    }

    // Advances the poll timer and lets the poll's answer arrive.
    void tick(SignInScreen *screen, qint64 ms)
    {
        // When the step is too short to start a poll, polling() is false at once and the wait ends
        // immediately. The same helper therefore serves to show that nothing was sent yet.
        harness.timers.advance(ms);
        ASSERT_TRUE(waitUntil([&] { return !screen->polling(); }));
    }

    const Json acme = {{"orgId", org}, {"orgName", "Acme"}, {"orgHost", "acme.example.com"}};
};

// The browser sign-in: the page it opened and the callback that the page sends back.
class BrowserSignInTest : public SignInScreensTest {
protected:
    OrgSignInScreen *openBrowserSignIn() { return harness.show(std::make_unique<OrgSignInScreen>(*harness.context)); }

    // Continues with the fake server's address through the plain-http question.
    void openPage(OrgSignInScreen *screen)
    {
        // Ends when the screen is idle again, whether the browser opened or not; the tests check
        // the outcome themselves.
        type(field(QStringLiteral("Organization address")), harness.server.baseUrl());
        press(QStringLiteral("Continue"));
        answerAlert(QStringLiteral("Continue"));
        ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    }

    // The callback of a person who signed in on the page last opened.
    QString callbackFor(const QString &email)
    {
        // Needs a page that was opened before, since last() must not be called on an empty list.
        const QUrlQuery page(harness.launcher.requested.last());
        // The code is issued for the challenge of that page, so it belongs to the sign-in that
        // opened it.
        const QString code = endpoints.approveBrowserSignIn(page.queryItemValue(QStringLiteral("code_challenge")), email, org);
        QUrlQuery back;
        // The state goes back unchanged. It ties the callback to the sign-in that is waiting for
        // it, and a callback with a foreign state is ignored, as a later test shows.
        back.addQueryItem(QStringLiteral("state"), page.queryItemValue(QStringLiteral("state")));
        back.addQueryItem(QStringLiteral("code"), code);
        back.addQueryItem(QStringLiteral("b"), harness.server.baseUrl());
        return QStringLiteral("quillmar://signin?") + back.toString(QUrl::FullyEncoded);
    }
};

TEST_F(BrowserSignInTest, ThePageOpensWithPkceAndTheCallbackEnrollsThroughTheEmailSignIn)
{
    start();
    auto *screen = openBrowserSignIn();
    EXPECT_EQ(OrgSignInScreen::liveScreens(), 1);
    // With no address typed the button is there but has nothing to do.
    EXPECT_FALSE(button(QStringLiteral("Continue"))->hasAction());
    shoot(QStringLiteral("browser-sign-in"));
    openPage(screen);

    ASSERT_EQ(harness.launcher.requested.size(), 1);
    const QUrl page = harness.launcher.requested.first();
    EXPECT_EQ(page.path(), "/authenticator/signin");
    const QUrlQuery query(page);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), "S256");
    // The challenge is derived from a secret made for this one sign-in, so its value cannot be
    // predicted here and only its presence is checked.
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("code_challenge")).isEmpty());
    EXPECT_TRUE(screen->opened());
    EXPECT_EQ(banners(), QStringList{"Finish signing in in your browser. This screen carries on by itself when you come "
                                     "back."});
    EXPECT_NE(button(QStringLiteral("Open the sign-in page again")), nullptr);
    shoot(QStringLiteral("browser-sign-in-opened"));

    // The same callback twice in a row completes once.
    const QString callback = callbackFor(ann);
    harness.links.send(callback);
    harness.links.send(callback);
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_EQ(harness.server.count(exchangePath), 1);
    EXPECT_TRUE(shows(QStringLiteral("Push MFA is now active for Acme. You'll get a request the next time you sign in.")));
    // Start page, browser sign-in and enrolled screen. The email sign-in that ran in between has
    // left no route of its own behind.
    ASSERT_EQ(harness.navigator->routes().size(), 3);
    EXPECT_EQ(harness.navigator->routes()[1]->page(), screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_FALSE(screen->error());

    // A later browser sign-in starts with what reaches the enrolled server (its port and plain
    // http included, not the organisation's display host), and does not take the focus.
    harness.navigator->popUntilFirst();
    // Screens that were popped are destroyed by a deferred delete, which has to be flushed
    // explicitly here. Without it the old screen could still be counted as live.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OrgSignInScreen::liveScreens(), 0);
    // In an inactive window no field has the focus, and the last check of this test would pass
    // without proving anything.
    ASSERT_TRUE(harness.activate());
    openBrowserSignIn();
    EXPECT_EQ(field(QStringLiteral("Organization address"))->text(), harness.server.baseUrl());
    EXPECT_FALSE(field(QStringLiteral("Organization address"))->editor()->hasFocus());
}

TEST_F(BrowserSignInTest, ACallbackIgnoredWhileBusyIsUsedOnceAndOnlyByTheSignInItAnswers)
{
    start();
    auto *screen = openBrowserSignIn();
    openPage(screen);

    // Busy at the plain-http question of opening the page again, which stores nothing yet.
    const auto ignoredWhileBusy = [&](const QString &callback) {
        press(QStringLiteral("Open the sign-in page again"));
        // The alert's Cancel button is the sign that the question is up, so the callback is sure
        // to arrive while the screen is busy.
        ASSERT_TRUE(waitUntil([&] { return control<QButton>(QStringLiteral("Cancel")) != nullptr; }));
        ASSERT_TRUE(screen->busy());
        harness.links.send(callback);
        ASSERT_TRUE(harness.services->deepLinks().lastSignInCallback().has_value());
        QTest::keyClick(harness.navigator, Qt::Key_Escape);   // closed without a choice
        ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
        EXPECT_FALSE(screen->error());
    };
    // The next browser sign-in screen, once it has had its chance to take the kept callback.
    const auto next = [&] {
        harness.navigator->popUntilFirst();
        auto *opened = openBrowserSignIn();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The new screen takes the kept callback away whether it can use it or not, so a stale one
        // is not offered to yet another screen.
        EXPECT_FALSE(harness.services->deepLinks().lastSignInCallback().has_value());
        return opened;
    };

    // The callbacks are made by functions because callbackFor() reads the page opened last, and
    // each round opens a new one. The second case waits 901,000 ms, which is 15 minutes and 1
    // second, by which time the pending sign-in has expired.
    const struct {
        const char *name;
        std::function<QString()> callback;
        qint64 laterMs;
    } stale[] = {
        {"another sign-in's", [] { return QStringLiteral("quillmar://signin?state=s&code=c&b=https://login.example.com"); },
         0},
        {"this sign-in's, once it has expired", [&] { return callbackFor(ann); }, 901'000},
    };
    for (const auto &c : stale) {
        SCOPED_TRACE(c.name);
        ignoredWhileBusy(c.callback());
        // The clock moves after the callback was kept and before the next screen looks at it, so
        // its age is judged when it is taken, not when it arrived.
        harness.clock.advance(c.laterMs);
        OrgSignInScreen *later = next();
        EXPECT_FALSE(later->error());
        EXPECT_FALSE(later->busy());
        EXPECT_EQ(harness.server.count(exchangePath), 0);
        // ignoredWhileBusy() captured screen by reference, so this assignment makes it work on the
        // new screen in the next round. Opening the page there gives that round a pending sign-in
        // and the button to open it again.
        screen = later;
        openPage(screen);
    }

    // The callback of the sign-in still pending completes it in the next screen, once.
    const QString current = callbackFor(ann);
    ignoredWhileBusy(current);
    next();
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    // The one exchange belongs to the last callback; the count was still 0 after both stale ones.
    EXPECT_EQ(harness.server.count(exchangePath), 1);
}

TEST_F(BrowserSignInTest, ABrowserThatCannotBeOpenedIsReported)
{
    start();
    // Set before the screen continues, because opening the page is the last thing openPage() waits
    // for.
    harness.launcher.opens = false;
    auto *screen = openBrowserSignIn();
    openPage(screen);
    EXPECT_EQ(screen->error(), "Couldn't open the browser.");
    EXPECT_EQ(banners(), QStringList{"Couldn't open the browser."});
    // The button is called Continue again and not "Open the sign-in page again", so a page that
    // failed to open does not count as opened.
    EXPECT_NE(button(QStringLiteral("Continue")), nullptr);
    shoot(QStringLiteral("browser-sign-in-error"));

    click(control<TextLink>(QStringLiteral("Use email and password instead")));
    ASSERT_NE(topAs<SignInScreen>(), nullptr);
    EXPECT_EQ(topAs<SignInScreen>()->phase(), Phase::form);
}

TEST_F(BrowserSignInTest, ARestartInTheEmailSignInComesBackToTheBrowserSignIn)
{
    start();
    auto *screen = openBrowserSignIn();
    openPage(screen);
    // The exchange answers with a check still to pass and a ticket to go on with. The email
    // sign-in therefore starts at the code, without showing its form.
    harness.server.answerOnce(exchangePath, ServerAnswer::json(200, {{"check", "email_code"}, {"loginTicket", "t-1"}, {"email", "ann@example.com"}}));
    harness.links.send(callbackFor(ann));
    ASSERT_TRUE(waitForTop<SignInScreen>());
    auto *signIn = topAs<SignInScreen>();
    ASSERT_TRUE(waitForPhase(signIn, Phase::emailCode));
    EXPECT_TRUE(shows(QStringLiteral("We sent a 6-digit code to ann@example.com. It works for 10 minutes.")));

    harness.server.answerOnce(loginPath, ServerAnswer::json(410, {{"error", "expired"}}));
    type(field(QStringLiteral("Code")), QStringLiteral("123456"));
    press(QStringLiteral("Verify"));
    // A sign-in that has to restart returns to where it began. Here that is the browser screen,
    // still on its route below, and the error text is passed back to it.
    ASSERT_TRUE(waitUntil([&] { return top() == screen && !screen->busy(); }));
    EXPECT_EQ(screen->error(), "This sign-in timed out. Start again.");
}

TEST_F(BrowserSignInTest, AFirstStepStillPendingPollsUntilTheApprovalComes)
{
    start();
    auto *screen = openBrowserSignIn();
    openPage(screen);
    // Neither a check nor a token is given, just a ticket. The email sign-in has nothing to ask
    // the person and waits in its enrolling phase, polling with that ticket.
    harness.server.answerOnce(exchangePath, ServerAnswer::json(200, {{"status", "pending"}, {"loginTicket", "t-1"}}));
    harness.links.send(callbackFor(ann));
    ASSERT_TRUE(waitForTop<SignInScreen>());
    auto *signIn = topAs<SignInScreen>();
    ASSERT_TRUE(waitUntil([&] { return !signIn->busy(); }));
    EXPECT_EQ(signIn->phase(), Phase::enrolling);
    shoot(QStringLiteral("email-sign-in-enrolling"));

    // A token handed out by a poll is enrolled like that of an invite, so the fake server must
    // know it before the poll is answered.
    endpoints.addInvite(QStringLiteral("tok-late"), {.orgId = org, .orgName = QStringLiteral("Acme")});
    harness.server.answerOnce(loginPath, ServerAnswer::json(200, {{"enrollmentToken", "tok-late"}, {"orgId", org}}));
    tick(signIn, 3000);
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    // No password step was sent, since the browser had already taken care of it.
    EXPECT_EQ(loginSteps(), QStringList{"poll"});
}

TEST_F(SignInScreensTest, OneOrganisationSignsInStraightAwayAndTwoArePickedFrom)
{
    start();
    addAnn();
    auto *screen = openForm();
    shoot(QStringLiteral("email-sign-in-form"));
    EXPECT_FALSE(button(QStringLiteral("Continue"))->hasAction());
    submit();
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_EQ(loginSteps(), QStringList{"password"});
    EXPECT_EQ(harness.server.last(loginPath)->json()["email"], "ann@example.com");
    (void)screen;

    harness.navigator->popUntilFirst();
    Json other = {{"orgId", 8}, {"orgName", "Beta"}, {"orgHost", "beta.example.com"}};
    // Replaces the answer set in the constructor. Two organisations are what makes the screen stop
    // and ask.
    harness.server.answer(discoverPath, ServerAnswer::json(200, {{"orgs", Json::array({acme, other})}}));
    endpoints.addPerson({.email = QStringLiteral("bo@example.com"), .password = QStringLiteral("pw"), .orgId = 8});
    auto *picking = openForm();
    // Typed by hand because submit() would enter the other person's address.
    type(field(QStringLiteral("Server")), harness.server.baseUrl());
    type(field(QStringLiteral("Email")), QStringLiteral("bo@example.com"));
    type(field(QStringLiteral("Password")), QStringLiteral("pw"));
    press(QStringLiteral("Continue"));
    answerAlert(QStringLiteral("Continue"));
    ASSERT_TRUE(waitForPhase(picking, Phase::pickOrg));
    EXPECT_TRUE(shows(QStringLiteral("bo@example.com belongs to more than one.")));
    QList<QCard *> cards;
    // Hidden cards are left out, so the indexes below follow the order of the organisations in the
    // answer: 0 is Acme, 1 is Beta.
    for (QCard *card : top()->findChildren<QCard *>()) {
        if (card->isVisible())
            cards.append(card);
    }
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[1]->findChild<SettingRow *>()->title(), "Beta");
    EXPECT_EQ(cards[1]->findChild<SettingRow *>()->subtitle(), "beta.example.com");
    shoot(QStringLiteral("email-sign-in-pick-org"));
    click(cards[1]);
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    // The chosen card decides which organisation the password is sent to.
    EXPECT_EQ(harness.server.last(loginPath)->json()["orgId"], 8);
}

TEST_F(SignInScreensTest, ApprovalOnAnotherPhoneIsPolledEveryThreeSeconds)
{
    start();
    addAnn(QStringLiteral("approve_on_phone"));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::approveOnPhone));
    // The password is cleared once the server has accepted it. After a wrong one it stays, as the
    // restart test shows.
    EXPECT_TRUE(field(QStringLiteral("Password"))->text().isEmpty());
    shoot(QStringLiteral("email-sign-in-approve-on-phone"));

    // One millisecond short of the interval nothing may be sent; the single one after it completes
    // the 3000 and brings the first poll.
    tick(screen, 2999);
    EXPECT_EQ(loginSteps(), QStringList{"password"});
    tick(screen, 1);
    EXPECT_EQ(loginSteps(), (QStringList{"password", "poll"}));
    EXPECT_EQ(screen->phase(), Phase::approveOnPhone);

    // A failing poll shows nothing; the next one goes ahead.
    harness.server.answerOnce(loginPath, ServerAnswer::json(500, {{"error", "boom"}}));
    tick(screen, 3000);
    EXPECT_FALSE(screen->error());
    EXPECT_EQ(screen->phase(), Phase::approveOnPhone);

    // Approval has to be given before the tick, because that poll's answer depends on it. In the
    // end there are three polls: one not approved yet, one that failed with 500 and this one.
    endpoints.person(ann)->approved = true;
    tick(screen, 3000);
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_EQ(loginSteps(), (QStringList{"password", "poll", "poll", "poll"}));
    // The poll timer must stop with the sign-in, or it would go on asking with a finished ticket.
    EXPECT_EQ(harness.timers.activeCount(), 0);
}

TEST_F(SignInScreensTest, AnAdministratorsApprovalIsPolledEveryFifteenSeconds)
{
    start();
    addAnn(QStringLiteral("admin_approval"));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::adminApproval));
    EXPECT_TRUE(shows(QStringLiteral("Waiting for your administrator")));
    shoot(QStringLiteral("email-sign-in-admin-approval"));
    // At the pace of the phone approval, four polls would have gone out by now; for an
    // administrator there must be none.
    tick(screen, 14999);
    EXPECT_EQ(loginSteps().size(), 1);
    tick(screen, 1);
    EXPECT_EQ(loginSteps(), (QStringList{"password", "poll"}));

    // Back stops the polling.
    click(control<BackLink>(QStringLiteral("Back")));
    // Destroys the screen that was left, so the timers are advanced directly from here on. tick()
    // would read the deleted screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    harness.timers.advance(15000);
    EXPECT_EQ(loginSteps().size(), 2);
}

TEST_F(SignInScreensTest, TheEmailedCodeIsVerifiedAndANewOneCanBeSent)
{
    start();
    addAnn(QStringLiteral("email_code"));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::emailCode));
    LabelledField *code = field(QStringLiteral("Code"));
    // Spaces are ignored when the digits are counted: five digits with spaces are too few, six are
    // enough.
    type(code, QStringLiteral("1 2 3 4 5"));
    EXPECT_FALSE(button(QStringLiteral("Verify"))->hasAction());
    type(code, QStringLiteral("1 2 3 4 5 6"));
    EXPECT_TRUE(button(QStringLiteral("Verify"))->hasAction());

    click(control<TextLink>(QStringLiteral("Send a new code")));
    // The phase was already this one, so what is really awaited is the end of the request for a
    // new code.
    ASSERT_TRUE(waitForPhase(screen, Phase::emailCode));
    EXPECT_EQ(screen->notice(), "A new code is on its way.");

    type(code, QStringLiteral("654321"));
    press(QStringLiteral("Verify"));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(screen->phase(), Phase::emailCode);
    // The error comes above the notice, and a failed attempt does not remove the notice about the
    // new code.
    EXPECT_EQ(banners(), (QStringList{"That code is not right.", "A new code is on its way."}));
    shoot(QStringLiteral("email-sign-in-code"));

    // The right code, typed with a space as people copy it. That it is accepted shows that the
    // space does not spoil the comparison.
    type(code, QStringLiteral("123 456"));
    press(QStringLiteral("Verify"));
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_EQ(loginSteps(), (QStringList{"password", "send_code", "verify_code", "verify_code"}));
}

TEST_F(SignInScreensTest, ADeviceIsSignedOutAtTheLimit)
{
    start();
    addAnn();
    const QDateTime now = harness.clock.now();
    // Takes the place of the answer to the password. The three devices differ on purpose: one has
    // a model, one just a platform, and the last has neither and no time of use.
    harness.server.answerOnce(
        loginPath,
        ServerAnswer::json(409, {{"error", "max_devices"},
                                 {"loginTicket", "t-limit"},
                                 {"devices",
                                  {{{"deviceId", 11}, {"deviceName", "Old phone"}, {"deviceModel", "Pixel 7"},
                                    {"lastUsedAt", now.addDays(-3).toString(Qt::ISODate).toStdString()}},
                                   {{"deviceId", 12}, {"deviceName", "Laptop"}, {"platform", "windows"},
                                    {"lastUsedAt", now.addSecs(-330).toString(Qt::ISODate).toStdString()}},
                                   {{"deviceId", 13}, {"deviceName", "Tablet"}}}}}));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::atLimit));
    QStringList subtitles;
    for (SettingRow *row : top()->findChildren<SettingRow *>()) {
        if (row->isVisible())
            subtitles.append(row->title() + QStringLiteral(": ") + row->subtitle());
    }
    // The model is shown, or else the platform. 330 seconds are five and a half minutes and become
    // 5m, as parts of a unit are dropped. With nothing known the subtitle is empty.
    EXPECT_EQ(subtitles, (QStringList{"Old phone: Pixel 7 · last used 3d ago", "Laptop: windows · last used 5m ago",
                                      "Tablet: "}));
    shoot(QStringLiteral("email-sign-in-at-limit"));

    endpoints.addInvite(QStringLiteral("tok-room"), {.orgId = org});
    // Queued after the list is on screen, so it answers the removal: signing a device out makes
    // room, and the same answer brings the enrollment token.
    harness.server.answerOnce(loginPath, ServerAnswer::json(200, {{"enrollmentToken", "tok-room"}, {"orgId", org}}));
    QList<QButton *> signOuts;
    for (QButton *b : top()->findChildren<QButton *>()) {
        if (b->isVisible() && b->label() == QLatin1String("Sign out"))
            signOuts.append(b);
    }
    ASSERT_EQ(signOuts.size(), 3);
    // The second button belongs to the second device, so the request must name deviceId 12.
    click(signOuts[1]);
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    const Json removal = harness.server.last(loginPath)->json();
    EXPECT_EQ(removal["step"], "remove_device");
    EXPECT_EQ(removal["deviceId"], 12);
}

// The largest unit that fits is used and rounded down. The cases sit on either side of each
// change: 3599 seconds are 59m and 3600 are 1h, 86399 are 23h and 86400 are 1d. Below a minute the
// result is 0m.
TEST(SignInAgo, CountsWholeDaysMinutesOrHours)
{
    const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    const struct {
        qint64 secondsBefore;
        const char *text;
    } cases[] = {{30, "0m ago"}, {59 * 60 + 59, "59m ago"}, {3600, "1h ago"}, {86399, "23h ago"},
                 {86400, "1d ago"}, {3 * 86400 + 5, "3d ago"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SignInScreen::ago(now.addSecs(-c.secondsBefore), now), c.text);
    }
}

TEST_F(SignInScreensTest, FailuresThatRestartReturnToTheFormKeepingServerAndEmail)
{
    start();
    addAnn(QStringLiteral("approve_on_phone"));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::approveOnPhone));
    // Unlike the 500 in the polling test, which is passed over, an expired ticket ends the
    // waiting, because no later poll could succeed with it.
    harness.server.answerOnce(loginPath, ServerAnswer::json(410, {{"error", "expired"}}));
    tick(screen, 3000);
    EXPECT_EQ(screen->phase(), Phase::form);
    EXPECT_EQ(screen->error(), "This sign-in timed out. Start again.");
    EXPECT_EQ(field(QStringLiteral("Server"))->text(), harness.server.baseUrl());
    EXPECT_EQ(field(QStringLiteral("Email"))->text(), ann);
    EXPECT_EQ(harness.timers.activeCount(), 0);
    shoot(QStringLiteral("email-sign-in-error"));

    // A wrong password restarts too, and leaves the password where it was. The plain-http
    // question was answered for this server on this screen: it is not asked again.
    type(field(QStringLiteral("Password")), QStringLiteral("wrong"));
    // Pressed directly and not through submit(), which would wait for a question that does not
    // come up a second time.
    press(QStringLiteral("Continue"));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->error(), "That email and password don't match.");
    EXPECT_EQ(field(QStringLiteral("Password"))->text(), "wrong");
}

// Signing in used to end on the form with an error, though this computer was enrolled, when the
// accounts refresh after it failed on another deployment's key.
TEST_F(SignInScreensTest, ARefreshFailingAfterTheEnrollmentIsStoredLeavesItASuccess)
{
    start();
    addAnn();
    // Must be in place before the sign-in, because the refresh that follows the enrollment is what
    // fails on it.
    addBrokenDeployment();
    openForm();
    submit();
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_TRUE(shows(QStringLiteral("Push MFA is now active for Acme. You'll get a request the next time you sign in.")));
    EXPECT_EQ(harness.services->accounts().lastError(),
              "Couldn't refresh the accounts of elsewhere.example.com on this computer. Try again in a moment.");
}

TEST_F(SignInScreensTest, AnEnrollmentFailingAfterAPolledTokenReturnsToTheForm)
{
    start();
    addAnn(QStringLiteral("approve_on_phone"));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::approveOnPhone));
    // No invite was added for this token. The poll itself succeeds, and the enrollment after it is
    // what fails.
    harness.server.answerOnce(loginPath, ServerAnswer::json(200, {{"enrollmentToken", "nobody-issued"}, {"orgId", org}}));
    tick(screen, 3000);
    // tick() returns when the poll has been answered, but the enrollment runs on after that, so
    // the form has to be waited for.
    ASSERT_TRUE(waitForPhase(screen, Phase::form));
    EXPECT_EQ(screen->error(), "This link isn't valid.");
    EXPECT_NE(button(QStringLiteral("Continue")), nullptr);
}

TEST_F(SignInScreensTest, AnActionWaitsForAPollInFlightInsteadOfSharingItsTicket)
{
    start();
    addAnn(QStringLiteral("approve_on_phone"));
    auto *screen = openForm();
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::approveOnPhone));
    // The timers are advanced without tick(), which would wait for the answer. The poll has to be
    // still on its way when the button is pressed.
    harness.timers.advance(3000);
    ASSERT_TRUE(screen->polling());
    press(QStringLiteral("I don't have my other phone"));
    ASSERT_TRUE(waitForPhase(screen, Phase::emailCode));
    // The order shows that the action started after the poll had finished. Both use the sign-in's
    // ticket, so they have to take turns.
    EXPECT_EQ(loginSteps(), (QStringList{"password", "poll", "send_code"}));
    EXPECT_FALSE(screen->error());
}

TEST_F(SignInScreensTest, TheTwoLinksDoNothingWhileAnActionRuns)
{
    start();
    addAnn(QStringLiteral("email_code"));
    auto *screen = openForm();
    type(field(QStringLiteral("Server")), harness.server.baseUrl());
    type(field(QStringLiteral("Email")), ann);
    type(field(QStringLiteral("Password")), QStringLiteral("pw"));
    press(QStringLiteral("Continue"));
    ASSERT_TRUE(screen->busy());   // asking about plain http
    // The link is looked up under the form itself, since the question is open over it at this
    // point.
    click(control<TextLink>(QStringLiteral("Forgot password?"), screen));
    QTest::keyClick(harness.navigator, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    // Neither the link nor the question closed with Escape may have led to a request.
    EXPECT_EQ(harness.server.count(discoverPath), 0);
    EXPECT_FALSE(screen->error());

    // The question was closed without being accepted, so it is asked again and submit() can answer
    // it.
    submit();
    ASSERT_TRUE(waitForPhase(screen, Phase::emailCode));
    type(field(QStringLiteral("Code")), QStringLiteral("123456"));
    press(QStringLiteral("Verify"));
    ASSERT_TRUE(screen->busy());
    // Clicked while the code is being verified. The steps below contain no send_code, so the click
    // was dropped and not kept for later.
    click(control<TextLink>(QStringLiteral("Send a new code")));
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    EXPECT_EQ(loginSteps(), (QStringList{"password", "verify_code"}));
}

TEST_F(SignInScreensTest, ForgotPasswordNeedsTheServerAndEmailThenSendsTheReset)
{
    start();
    auto *screen = openForm();
    type(field(QStringLiteral("Email")), ann);
    click(control<TextLink>(QStringLiteral("Forgot password?")));
    EXPECT_EQ(screen->error(), "Enter the server and your email first.");
    // The check comes before anything is sent: with the server missing, not even the organisations
    // are looked up.
    EXPECT_TRUE(harness.server.received().empty());

    harness.server.answer(resetPath, ServerAnswer::json(200, Json::object()));
    type(field(QStringLiteral("Server")), harness.server.baseUrl());
    click(control<TextLink>(QStringLiteral("Forgot password?")));
    // The reset goes to the same plain-http server, so it asks the same question as a sign-in.
    answerAlert(QStringLiteral("Continue"));
    // A failure would leave the notice unset until the wait gives up, so the screen's error is
    // printed to show why.
    ASSERT_TRUE(waitUntil([&] { return screen->notice().has_value(); })) << screen->error().value_or("-").toStdString();
    EXPECT_EQ(*screen->notice(), "If that address has an account, a reset link is on its way. Open it on this "
                                 "computer and you will come back here afterwards.");
    EXPECT_FALSE(screen->error());
    const Json reset = harness.server.last(resetPath)->json();
    // The form has no field for the organisation; its id comes from looking up the address on the
    // server first.
    EXPECT_EQ(reset["orgId"], org);
    EXPECT_EQ(reset["email"], "ann@example.com");
}

} // namespace
} // namespace quillmar
