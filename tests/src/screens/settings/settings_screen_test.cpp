/*
 * Drives the settings screen by clicks and checks three things: what it shows, what it changes in
 * the app lock and app state, and which routes it opens. Tests that use `screen` arrange their
 * fakes and stored deployments first and then call open(), which starts the services and fills
 * that pointer. Tests whose cases need a different computer build a harness per case instead,
 * because the fakes have to be set before start(). The sign-out tests add a welcome factory and
 * server answers chosen by device key, then follow one run from the confirming alert to the route
 * that remains.
 */
#include "settings_fixture.h"

#include "api/server_clock.h"
#include "push/push_service.h"
#include "platform/user_verification.h"
#include "screens/lock/confirm_pin_screen.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/settings/about_card.h"
#include "screens/settings/deployment_card.h"
#include "screens/settings/security_card.h"
#include "screens/settings/theme_segments.h"

using namespace quillmar;
using quillmar::test::click;
using quillmar::test::ServerAnswer;
using quillmar::test::waitUntil;

namespace {

const QString unenrollPath = QStringLiteral("/api/v1/device/unenroll");

// The third outcome a prompt can have beside true (verified) and false (cancelled): the prompt
// itself fails with notEnrolled. Wrapping the error in an exception_ptr lets it stand in a case
// table next to the two booleans.
std::exception_ptr unavailable()
{
    return std::make_exception_ptr(
        platform::UserVerificationError(platform::UserVerificationErrorKind::notEnrolled, "no Windows Hello set up"));
}

// security() dereferences `screen`, which is null until open() has run, so a test must open the
// screen before using it.
struct SettingsScreenTest : test::SettingsFixture {
    SecurityCard &security() const { return *screen->securityCard(); }
    AppLock &lock() const { return h.services->appLock(); }
};

// Rows of the security card as they show, for one state of the lock and the computer.
struct SecurityLook {
    bool pinShown = true;
    QString pinSubtitle;
    bool changePinShown;
    std::optional<QString> unlockTitle;   // none: not shown
    QString approvalSubtitle;
};

// isVisibleTo(top) asks whether a row would show if the card did. The answer therefore depends on
// the rows alone, not on whether the window is up or the card is scrolled into view.
SecurityLook lookOf(const SecurityCard &card)
{
    const QWidget *top = &card;
    // These values fill SecurityLook in the order its fields are declared. Swapping its two
    // booleans or its two plain strings there without changing this list would still compile and
    // compare the wrong rows.
    return {card.pinRow()->isVisibleTo(top), card.pinRow()->subtitle(), card.changePinRow()->isVisibleTo(top),
            card.unlockRow()->isVisibleTo(top) ? std::optional(card.unlockRow()->title()) : std::nullopt,
            card.approvalRow()->subtitle()};
}

} // namespace

// Covers both directions: a mode set in the app state must reach the line and the segments, and a
// click on a segment must reach the app state, the line and the stored preference.
TEST_F(SettingsScreenTest, ThemeSegmentsShowTheLineOfTheModeAndChooseIt)
{
    open();
    const struct {
        AppThemeMode mode;
        const char *line;
    } cases[] = {
        {AppThemeMode::light, "Light appearance. Best in bright environments."},
        {AppThemeMode::dark, "Dark appearance. Recommended for OLED and low light."},
        {AppThemeMode::system, "Follows your system appearance automatically."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // No turn of the event loop runs between this change and the checks, so the screen has to
        // follow the app state synchronously.
        h.state->setThemeMode(c.mode);
        EXPECT_EQ(screen->themeLine(), QString::fromUtf8(c.line));
        EXPECT_EQ(screen->themeSegments()->mode(), c.mode);
    }

    // The loop above ends on system. Going to dark first makes the click a real change; without it
    // the checks below would pass even if the click did nothing.
    h.state->setThemeMode(AppThemeMode::dark);
    click(screen->themeSegments()->segment(AppThemeMode::system));
    EXPECT_EQ(h.state->themeMode(), AppThemeMode::system);
    EXPECT_EQ(screen->themeLine(), QStringLiteral("Follows your system appearance automatically."));
    // The key and the value are spelled out, so a change to either stored form fails here.
    EXPECT_EQ(h.prefs.getString(QStringLiteral("theme_mode_v1")), QStringLiteral("system"));
}

// The unlock row needs both a PIN and Windows Hello, which is why it is expected in the second
// case alone. The approval text follows the approval switch and then names whichever verification
// the computer has.
TEST(SettingsSecurityCard, RowsFollowThePinTheSwitchesAndTheComputersVerification)
{
    const struct {
        const char *name;
        bool windowsHello;
        bool pin;
        bool approval;
        SecurityLook look;
    } cases[] = {
        {"no PIN", true, false, false,
         {true, "Lock Quillmar with a 6-digit PIN", false, std::nullopt, "Approve straight from the notification"}},
        {"PIN and Windows Hello", true, true, true,
         {true, "Asks for your PIN when you open Quillmar", true, "Unlock with Windows Hello",
          "Approving asks for Windows Hello. Approve on a notification opens the app."}},
        {"PIN without verification", false, true, true,
         {true, "Asks for your PIN when you open Quillmar", true, std::nullopt,
          "Approving asks for your screen lock. Approve on a notification opens the app."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case: the presence of Windows Hello is given at construction,
        // and a PIN set in one case would otherwise still be there in the next.
        test::ScreenHarness h(c.windowsHello);
        h.start();
        // The kind of verification becomes known only after the start, so the screen is built once
        // the app state agrees with the case.
        ASSERT_TRUE(waitUntil([&] {
            return (h.state->biometricKind() == BiometricKind::windowsHello) == c.windowsHello;
        }));
        auto *screen = h.show(std::make_unique<SettingsScreen>(*h.context));
        // The card follows the lock by itself, after it is built.
        if (c.pin)
            test::runTask(h.services->appLock().setPin(QStringLiteral("135790")));
        h.services->appLock().setApprovalBiometric(c.approval);

        const SecurityLook look = lookOf(*screen->securityCard());
        EXPECT_EQ(look.pinSubtitle, c.look.pinSubtitle);
        EXPECT_EQ(look.changePinShown, c.look.changePinShown);
        // Title and visibility are compared together: a hidden row gives nullopt, so a row that
        // shows where none is expected fails here as well.
        EXPECT_EQ(look.unlockTitle, c.look.unlockTitle);
        if (look.unlockTitle) {
            EXPECT_EQ(screen->securityCard()->unlockRow()->subtitle(), QStringLiteral("Instead of typing your PIN"));
        }
        EXPECT_EQ(look.approvalSubtitle, c.look.approvalSubtitle);
        EXPECT_EQ(screen->securityCard()->pinSwitch()->value(), c.pin);
        EXPECT_EQ(screen->securityCard()->approvalSwitch()->value(), c.approval);
    }
}

// Turning approval verification on needs a verified prompt. Turning it off is refused when the
// prompt is cancelled, but goes through when the prompt cannot be shown: from true with
// unavailable() the setting ends as false, while from true with a cancelled prompt it stays true.
TEST_F(SettingsScreenTest, BiometricForApprovalChangesOnlyAfterVerificationExceptOffWhereNoneIsAvailable)
{
    const struct {
        const char *name;
        bool from;
        test::FakeUserVerification::Outcome prompt;
        bool after;
        const char *reason;
        const char *said;   // why nothing changed, where the person cannot fix it by trying again
    } cases[] = {
        {"on, verified", false, true, true, "Ask for Windows Hello on every approval", ""},
        {"on, cancelled", false, false, false, "Ask for Windows Hello on every approval", ""},
        {"on, unavailable", false, unavailable(), false, "Ask for Windows Hello on every approval",
         "Windows Hello isn't set up on this computer."},
        {"off, verified", true, true, false, "Stop asking on approvals", ""},
        {"off, cancelled", true, false, true, "Stop asking on approvals", ""},
        // The trap: approvals fail without verification, so switching off cannot need it.
        {"off, unavailable", true, unavailable(), false, "Stop asking on approvals", ""},
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // snack() would otherwise still find the message left by the case "on, unavailable", and
        // the next case expects none.
        SnackBar::hide(&h.window);
        lock().setApprovalBiometric(c.from);
        h.verification.promptOutcome = c.prompt;
        // An old reason would satisfy the wait below at once, before this case's prompt was asked.
        h.verification.lastReason.reset();
        click(security().approvalSwitch());
        // The reason is recorded even where the outcome is an error, so this wait holds for all
        // six cases and shows that switching off asks too.
        ASSERT_TRUE(waitUntil([&] { return h.verification.lastReason.has_value(); }));
        // The wait ends when the prompt is asked. This turn of the loop lets its answer reach the
        // lock, the switch and the snack bar.
        QCoreApplication::processEvents();
        EXPECT_EQ(*h.verification.lastReason, QString::fromUtf8(c.reason));
        EXPECT_EQ(lock().approvalBiometric(), c.after);
        // The switch is checked apart from the lock, because after a cancelled prompt it has to
        // show the old value and not the one the click aimed at.
        EXPECT_EQ(security().approvalSwitch()->value(), c.after);
        EXPECT_EQ(snack(), QString::fromUtf8(c.said));
    }
}

TEST(SettingsSecurityCard, IsLaidOutAgainOnlyWhenWhatItShowsChanges)
{
    test::ScreenHarness h;
    h.start();
    // The approval text depends on the kind of verification. If that arrived after the card was
    // built, it would be a genuine change and would spoil the count.
    ASSERT_TRUE(waitUntil([&] { return h.state->biometricKind() == BiometricKind::windowsHello; }));
    SecurityCard *card = h.show(std::make_unique<SecurityCard>(*h.context));
    // Counts the layout requests the card receives.
    struct LayoutRequests : QObject {
        int count = 0;
        // Returning false passes the event on to the card, so counting does not disturb the
        // layout. The comparison adds 1 for a layout request and 0 for other events.
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    // The filter is declared after the harness and so is destroyed before it; Qt drops a destroyed
    // filter object from the card by itself.
    card->installEventFilter(&requests);
    // The layout the show started settles over a few turns of the loop.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    requests.count = 0;

    // The home search changes the app state with every key; nothing the card shows.
    for (const char *typed : {"a", "ac", "acm"}) {
        h.state->setSearch(QString::fromUtf8(typed));
        // Qt posts layout requests instead of sending them at once, so the loop has to run before
        // a count of 0 means anything.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);

    // The counter-check: a change the card does show raises the count, which proves that the
    // filter is attached and that the 0 above was not an accident.
    h.services->appLock().setApprovalBiometric(true);
    QCoreApplication::processEvents();
    EXPECT_GT(requests.count, 0);
    EXPECT_EQ(card->approvalRow()->subtitle(),
              QStringLiteral("Approving asks for Windows Hello. Approve on a notification opens the app."));
}

TEST_F(SettingsScreenTest, UnlockNeedsVerificationToTurnOnButNotToTurnOff)
{
    open();
    // The unlock row is hidden without a PIN, so one is stored before the row is looked for.
    test::runTask(lock().setPin(QStringLiteral("135790")));
    ASSERT_TRUE(security().unlockRow()->isVisibleTo(&security()));

    h.verification.promptOutcome = false;
    click(security().unlockSwitch());
    ASSERT_TRUE(waitUntil([&] { return h.verification.lastReason.has_value(); }));
    EXPECT_EQ(*h.verification.lastReason, QStringLiteral("Turn on Windows Hello unlock"));
    EXPECT_FALSE(lock().biometricUnlock());

    h.verification.promptOutcome = true;
    click(security().unlockSwitch());
    // lastReason is still set from the refused attempt and would end a wait at once, so this one
    // watches the lock itself.
    ASSERT_TRUE(waitUntil([&] { return lock().biometricUnlock(); }));
    EXPECT_TRUE(security().unlockSwitch()->value());

    // With the reason cleared and the prompt set to refuse, a prompt on the way off would show
    // twice: a reason would be recorded, and the refusal would keep the unlock on.
    h.verification.lastReason.reset();
    h.verification.promptOutcome = false;
    click(security().unlockSwitch());
    EXPECT_TRUE(waitUntil([&] { return !lock().biometricUnlock(); }));
    EXPECT_FALSE(h.verification.lastReason.has_value());
}

TEST_F(SettingsScreenTest, PinRowsLeadToThePinScreensAndActOnTheirAnswers)
{
    open();
    // On: the set-up screen, which may be left.
    click(security().pinSwitch());
    // Three routes are the root widget, the settings screen and the one just pushed. Two therefore
    // means back on settings.
    ASSERT_TRUE(waitForRoutes(3));
    auto *setup = qobject_cast<PinSetupScreen *>(h.navigator->currentRoute()->page());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
    EXPECT_TRUE(h.navigator->currentRoute()->allowsPop());
    EXPECT_FALSE(security().pinSwitch()->value());   // on only once a PIN is stored
    h.navigator->pop();

    test::runTask(lock().setPin(QStringLiteral("135790")));
    // Off: only when the PIN screen answers true.
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        // The refusing pass comes first because it leaves the PIN in place, so the second pass can
        // click the same switch to turn it off again.
        click(security().pinSwitch());
        ASSERT_TRUE(waitForRoutes(3));
        ASSERT_NE(qobject_cast<ConfirmPinScreen *>(h.navigator->currentRoute()->page()), nullptr);
        EXPECT_EQ(topText(QStringLiteral("Enter your PIN")), QStringLiteral("Enter your PIN to turn it off"));
        if (confirmed)
            h.navigator->pop(true);
        else
            h.navigator->pop();
        ASSERT_TRUE(waitForRoutes(2));
        // The route is gone before the settings screen has necessarily acted on its answer; this
        // turn lets it remove the PIN or keep it.
        QCoreApplication::processEvents();
        EXPECT_EQ(lock().hasPin(), !confirmed);
    }

    // Change: the current PIN first, then a new one without the biometric offer.
    test::runTask(lock().setPin(QStringLiteral("135790")));
    // The confirmed pass above removed the PIN, and this row shows only while there is one, hence
    // the fresh PIN before the click.
    click(security().changePinRow());
    ASSERT_TRUE(waitForRoutes(3));
    EXPECT_EQ(topText(QStringLiteral("Enter your")), QStringLiteral("Enter your current PIN"));
    h.navigator->pop(true);
    // Waits for the page's type and not for a route count, since the count is 3 both with the
    // confirming screen and with the set-up screen that takes its place.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PinSetupScreen *>(h.navigator->currentRoute()->page()); }));
    setup = qobject_cast<PinSetupScreen *>(h.navigator->currentRoute()->page());
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Choose a new PIN"));
    // Root, settings and set-up: the confirming screen is no longer underneath, so going back
    // leads to settings.
    EXPECT_EQ(h.navigator->routes().size(), 3);
}

TEST_F(SettingsScreenTest, AboutShowsTheVersionTheServerClockAndTheVerification)
{
    open();
    const AboutCard &about = *screen->aboutCard();
    EXPECT_EQ(about.version(), QStringLiteral("3.4.4 (2046)"));
    EXPECT_EQ(screen->footer(), QStringLiteral("Quillmar Authenticator \u00B7 v3.4.4 (2046)"));
    EXPECT_EQ(about.biometrics(), QStringLiteral("Windows Hello"));

    const struct {
        // Positive when the server is ahead of this computer. The sign carries over into the text:
        // a server 45 s behind gives "corrected by -45s". The limit is exclusive, so 30 counts as
        // in sync and 31 does not.
        qint64 serverAhead;   // seconds
        const char *shown;
    } cases[] = {
        {0, "in sync"},
        {30, "in sync"},   // exactly 30 s off is not skewed
        {-30, "in sync"},
        {-45, "corrected by -45s"},
        {31, "corrected by 31s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const QDateTime server = h.clock.now().addSecs(c.serverAhead);
        // "GMT" is a literal in the format and converts nothing, so the header names the right
        // moment only as long as the fake clock gives its time in UTC.
        h.services->clock().observeDateHeader(server.toString(QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")));
        // The offsets all differ, so the search text differs from the pass before and counts as a
        // change. Observing the header is not relied on to refresh the card.
        h.state->setSearch(QString::number(c.serverAhead));   // any change of the app state rebuilds
        EXPECT_EQ(about.serverClock(), QString::fromUtf8(c.shown));
    }
}

TEST_F(SettingsScreenTest, WithoutOrganizationsOnlyTheirAbsenceAndWhyPushIsMissingShow)
{
    const QString unavailable = QStringLiteral("Push notifications aren't available on this computer, so approval "
                                               "requests will not reach you by push. Quillmar shows waiting requests "
                                               "when you open it.");
    const QString failed = QStringLiteral("Quillmar couldn't set up push notifications, so approval requests will not "
                                          "reach you by push. Quillmar shows waiting requests when you open it; "
                                          "restart it to try push again.");
    const struct {
        const char *name;
        // Runs before the harness starts, because the push service reads the fake host while
        // starting.
        std::function<void(test::FakeWnsHost &)> arrange;
        QString banner;
        const char *picture = nullptr;
    } cases[] = {
        {"channel", [](test::FakeWnsHost &) {}, QString()},
        {"no push here", [](test::FakeWnsHost &host) {
             host.supported = false;
             host.statusError = QStringLiteral("not_supported");
         }, unavailable, "settings-push-unavailable"},
        {"runtime missing", [](test::FakeWnsHost &host) {
             // Support is off here just as in the case before, yet the other text is expected: the
             // status error decides between the two banners, not this flag.
             host.supported = false;
             host.statusError = QStringLiteral("runtime_missing 0x80070002");
         }, failed},
        {"channel failed", [](test::FakeWnsHost &host) {
             // Here the host is supported and it is the request for a channel that fails, a later
             // step than in the two cases above.
             host.channelReply = test::FakeWnsHost::channelFailure(QStringLiteral("channel_failed"));
         }, failed},
        {"start failed", [](test::FakeWnsHost &host) {
             // The status call itself returns an error, so the push service learns nothing about
             // the host, and the banner is still the one for a failed set-up.
             host.failure = {QStringLiteral("status"), engine::MethodError{QStringLiteral("busy"), QStringLiteral("later"), {}}};
         }, failed, "settings-push-failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScreenHarness harness;
        c.arrange(harness.wnsHost);
        harness.start();
        // Waits for whatever state follows starting, as the cases end in different ones. The
        // screen is built afterwards, so its banner reflects the final state.
        ASSERT_TRUE(waitUntil([&] { return harness.services->push().channelState() != PushChannelState::starting; }));
        auto *settings = harness.show(std::make_unique<SettingsScreen>(*harness.context));
        EXPECT_TRUE(settings->showsNoOrganizations());
        EXPECT_TRUE(settings->deploymentCards().isEmpty());
        EXPECT_EQ(settings->notificationsBanner(), c.banner);
        if (c.picture)
            harness.shoot(QString::fromUtf8(c.picture));
    }
}

TEST_F(SettingsScreenTest, PictureOfAppearanceSecurityAndAbout)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true});
    open();
    test::runTask(lock().setPin(QStringLiteral("135790")));
    lock().setApprovalBiometric(true);
    // The switches slide to their new places before the picture.
    ASSERT_TRUE(waitUntil([&] {
        // A switch that is on rests at position 1; values below that are still part of the slide
        // and would make the picture vary from run to run.
        return security().pinSwitch()->position() == 1 && security().approvalSwitch()->position() == 1;
    }));
    h.shoot(QStringLiteral("settings"));
    // A scroll bar limits a value to its maximum, so a number this large means the end of the page
    // whatever its height.
    screen->findChild<QScrollArea *>()->verticalScrollBar()->setValue(100000);
    QCoreApplication::processEvents();
    h.shoot(QStringLiteral("settings-about"));
}

// Signing out of everything.

struct SignOutTest : test::SettingsFixture {
    // Nothing is started here. Each test stores its deployments first and then calls open(), and
    // may still replace the factory or the answers before signing out.
    void SetUp() override
    {
        h.context->setWelcomeFactory([] {
            auto welcome = std::make_unique<QWidget>();
            // onWelcome() recognises the page by this name.
            welcome->setObjectName(QStringLiteral("welcome"));
            return welcome;
        });
        // Each server's answer to the unenroll, by the device's key.
        h.server.handle(unenrollPath, [this](const test::ReceivedRequest &request) {
            // The map is read when a request arrives, so a test may add answers after SetUp. A key
            // without an entry gets an empty 200, which means tests list only the servers that
            // fail.
            const QString keyId = QString::fromLatin1(request.header("X-Quillmar-Device-Key").value_or(""));
            return unenrollAnswers.value(keyId, ServerAnswer::json(200, Json::object()));
        });
    }

    // Needs the settings screen on top with just the root below it. Returns once the alert is
    // answered, while the sign-out may still be running, so callers wait for its result
    // themselves.
    void signOut(const char *choice)
    {
        click(screen->aboutCard()->signOutButton());
        ASSERT_TRUE(waitForRoutes(3));
        EXPECT_EQ(topText(QStringLiteral("Sign out")), QStringLiteral("Sign out of everything?"));
        answer(QString::fromUtf8(choice));
    }

    // Checks the route count as well as the page, so a welcome screen pushed on top of the old
    // routes does not pass.
    bool onWelcome() const
    {
        return h.navigator->routes().size() == 1
            && h.navigator->currentRoute()->page()->objectName() == QStringLiteral("welcome");
    }

    // Keyed by a deployment's apiKeyId, the value its requests carry in the device key header.
    QHash<QString, ServerAnswer> unenrollAnswers;
};

TEST_F(SignOutTest, CancellingChangesNothing)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    signOut("Cancel");
    ASSERT_TRUE(waitForRoutes(2));
    EXPECT_EQ(h.services->registry().all().size(), 1);
    // No request at all, so backing out leaves the server's side alone as well as the local list.
    EXPECT_EQ(h.server.count(unenrollPath), 0);
}

TEST_F(SignOutTest, EveryDeploymentGoesEvenWithAnUnreachableServerOrABrokenKeyAndTheWelcomeScreenFollows)
{
    const Json acmeAccount = {{"id", 11}, {"orgId", 5}, {"email", "ann@acme.test"}};
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .accounts = {acmeAccount}});
    // Kept because its key id, known only once it is stored, selects the failing answer below.
    const Deployment unreachable = store({.id = QStringLiteral("d2"), .orgIds = {7}, .orgName = QStringLiteral("Globex")});
    store({.id = QStringLiteral("d3"), .orgIds = {9}, .orgName = QStringLiteral("Initech")});
    open();
    unenrollAnswers.insert(*unreachable.apiKeyId, ServerAnswer::json(503, {{"error", "maintenance"}}));
    // The third deployment's request key can no longer sign: a device-key failure, not a server's.
    h.keyHost.aliasFailures.insert(QStringLiteral("quillmar.api.d3"), engine::MethodError{QStringLiteral("sign_failed"), QStringLiteral("the key cannot sign"), {}});
    test::runTask(h.services->appLock().setPin(QStringLiteral("135790")));
    // Shows that an account is there to begin with, so that the empty list at the end is a result
    // of the sign-out.
    ASSERT_EQ(h.services->accounts().accounts().size(), 1);

    signOut("Sign out");
    ASSERT_TRUE(waitUntil([&] { return onWelcome(); }));
    // Neither the 503 for d2 nor the failed signature of d3 may keep a deployment on this
    // computer.
    EXPECT_TRUE(h.services->registry().all().isEmpty());
    EXPECT_TRUE(h.services->accounts().accounts().isEmpty());
    // Without a signature d3 sends no request, so three deployments make two.
    EXPECT_EQ(h.server.count(unenrollPath), 2);   // d1 and the unreachable d2 were asked
    EXPECT_TRUE(h.services->appLock().hasPin());   // the lock is not this action's
}

TEST_F(SignOutTest, ItRunsOnceAndShowsThatItRuns)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    ServerAnswer held = ServerAnswer::json(200, Json::object());
    // The server keeps this answer back until release(), which stops the run halfway so that its
    // look can be checked.
    held.held = true;
    h.server.handle(unenrollPath, [held](const test::ReceivedRequest &) { return held; });

    QButton *signOutButton = screen->aboutCard()->signOutButton();
    signOut("Sign out");
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    EXPECT_TRUE(screen->aboutCard()->isSigningOut());
    EXPECT_FALSE(signOutButton->isVisibleTo(screen));
    scrollTo(screen->aboutCard());
    h.shoot(QStringLiteral("settings-signing-out"));

    // Not even the keyboard starts a second run over the list this one is emptying.
    QTest::keyClick(signOutButton, Qt::Key_Space);
    QCoreApplication::processEvents();
    // Still root and settings; a second run would have begun with the alert as a third route.
    EXPECT_EQ(h.navigator->routes().size(), 2);

    h.server.release();
    ASSERT_TRUE(waitUntil([&] { return onWelcome(); }));
    EXPECT_EQ(h.server.count(unenrollPath), 1);
}

TEST_F(SignOutTest, WithoutAWelcomeScreenItReturnsToTheFirstRoute)
{
    // An empty factory replaces the one from SetUp, so there is no welcome page to go to.
    h.context->setWelcomeFactory({});
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    signOut("Sign out");
    // The route left is the plain root widget that open() showed first.
    ASSERT_TRUE(waitForRoutes(1));
    EXPECT_TRUE(h.services->registry().all().isEmpty());
}
