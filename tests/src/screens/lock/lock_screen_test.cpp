/*
 * Drives the lock screen with key presses and clicks and compares its message, view, focus, pixels
 * and the AppLock state with fixed expectations. Tests usually start unlocked, store a PIN through
 * the fixture and call load(), which locks and makes the gate put up a lock screen; a right PIN
 * takes that screen away again. The wait messages follow the harness's timers, so waits are run by
 * advancing them, whereas PIN checks end on their own time and have to be awaited with
 * typeAndSettle, runTask or waitUntil. screen() and pad() are looked up afresh at each use, and
 * pad() needs a lock screen to be there.
 */
#include "screens/lock/lock_screen.h"

#include "lock_fixture.h"

#include "screens/lock/pin_setup_flow.h"
#include "theme/app_colors.h"
#include "widgets/info_banner.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QCoroFuture>
#include <QPromise>
#include <QShortcut>
#include <QWindow>

namespace quillmar {
namespace {

using test::click;
using test::runTask;
using test::waitUntil;

const QString totpUri = QStringLiteral("otpauth://totp/Acme:me@acme.test?secret=JBFHX9CSUMMI2IFV&issuer=Acme");

// Only a visible match counts, so a link in a view that is not showing gives null instead of being
// clicked by mistake.
TextLink *link(QWidget *root, const QString &label)
{
    for (TextLink *candidate : root->findChildren<TextLink *>())
        if (candidate->label() == label && candidate->isVisible())
            return candidate;
    return nullptr;
}

// Null also serves as an answer here: the tests wait for non-null to know that the sign-out alert
// has opened, and for null to know that it has closed.
QButton *button(QWidget *root, const QString &label)
{
    for (QButton *candidate : root->findChildren<QButton *>())
        if (candidate->label() == label && candidate->isVisible())
            return candidate;
    return nullptr;
}

class LockScreenTest : public test::LockFixture {
protected:
    // The harness is built in the base constructor, so whether verification is offered has to be
    // passed up from here; a constructor body would be too late.
    explicit LockScreenTest(bool offersVerification = false) : LockFixture(offersVerification) {}
    // Hides the fixture's template of the same name and binds it to the current screen and pad.
    // Call it only while locked, because pad() goes through screen().
    void typeAndSettle(const QString &digits) { LockFixture::typeAndSettle(screen(), pad(), digits); }
    // Gives "no message" a text of its own, so that a comparison can tell it from an empty message
    // and a failure prints something readable.
    QString message() const { return screen()->message().value_or(QStringLiteral("<none>")); }

    // Presses "Sign out of this computer" and answers its alert with `choice`.
    void signOut(const QString &choice)
    {
        // The button is looked for beneath screen(), so the alert has to be part of the lock
        // screen. The helper returns straight after the answer, with the sign-out possibly still
        // running; callers wait for the outcome they expect. A failed ASSERT here ends only the
        // helper, not the test.
        click(screen()->signOutButton());
        ASSERT_TRUE(waitUntil([&] { return button(screen(), choice) != nullptr; }));
        click(button(screen(), choice));
    }
};

TEST_F(LockScreenTest, TheGateCoversEverythingOnlyWhileLocked)
{
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(beneath->isVisible());
    lockWithPin();
    ASSERT_NE(screen(), nullptr);
    // The gate's rect() starts at 0,0, so equality means the screen fills the gate with no margin.
    EXPECT_EQ(screen()->geometry(), gate->rect());
    // Hidden beneath, it cannot be clicked, focused or read out by assistive technology.
    EXPECT_FALSE(beneath->isVisible());
    EXPECT_EQ(screen()->view(), LockScreen::View::pin);

    typeAndSettle(QStringLiteral("135790"));
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(beneath->isVisible());
}

TEST_F(LockScreenTest, WrongPinsCountDownToAWaitThatCountsDownEachSecond)
{
    lockWithPin();
    // Five wrong PINs start a wait: the first four leave 4, 3, 2 and 1 tries, and the fifth, typed
    // after the loop, gives the wait message.
    for (const char *expected : {"Wrong PIN. 4 tries left.", "Wrong PIN. 3 tries left.", "Wrong PIN. 2 tries left.",
                                 "Wrong PIN. 1 try left before a wait."}) {
        typeAndSettle(QStringLiteral("000000"));
        EXPECT_EQ(message(), expected);
        EXPECT_EQ(pad()->lineText(), expected);
        // The pad has to be empty after each failed check, or the next six digits would not start
        // at the first box.
        EXPECT_EQ(pad()->typedCount(), 0);
    }

    // The clock stands still through the check, so the whole 30 seconds are left.
    typeAndSettle(QStringLiteral("000000"));
    EXPECT_EQ(message(), "Too many tries. Try again in 30 s.");
    // During a wait the pad drops typed digits, so the count stays at 0.
    QTest::keyClicks(pad()->boxes(), QStringLiteral("1"));
    EXPECT_EQ(pad()->typedCount(), 0);

    // The first advance leaves 29 s and the 29th leaves 1 s; the advance after the loop is the
    // 30th and ends the wait. ASSERT stops at the first wrong second instead of reporting every
    // later one as well.
    for (int left = 29; left >= 1; --left) {
        harness.timers.advance(1000);
        ASSERT_EQ(message(), QStringLiteral("Too many tries. Try again in %1 s.").arg(left));
        QTest::keyClicks(pad()->boxes(), QStringLiteral("1"));
        ASSERT_EQ(pad()->typedCount(), 0);
    }
    harness.timers.advance(1000);
    EXPECT_EQ(message(), "<none>");
    QTest::keyClicks(pad()->boxes(), QStringLiteral("1"));
    EXPECT_EQ(pad()->typedCount(), 1);
    // The timer stops with the wait.
    EXPECT_EQ(harness.timers.activeCount(), 0);
}

TEST_F(LockScreenTest, ALongWaitReadsInMinutesRoundedUp)
{
    // 900 s is 15 min. One second later 899 s are left, which still rounds up to 15. After 839 s
    // more, 840 s have passed and 60 s are left, shown as 1 min; the next second brings 59 s, and
    // the text changes to seconds.
    lockWithStoredWait(900'000);
    EXPECT_EQ(message(), "Too many tries. Try again in 15 min.");
    harness.timers.advance(1000);
    EXPECT_EQ(message(), "Too many tries. Try again in 15 min.");
    harness.timers.advance(839'000);
    EXPECT_EQ(message(), "Too many tries. Try again in 1 min.");
    harness.timers.advance(1000);
    EXPECT_EQ(message(), "Too many tries. Try again in 59 s.");
}

TEST_F(LockScreenTest, AWaitEndingWithinASecondReadsOneSecond)
{
    // 400 ms rounds up to 1 s, so the message does not say 0 s while the wait still runs. The next
    // one-second step goes past the end and clears it.
    lockWithStoredWait(400);
    EXPECT_EQ(message(), "Too many tries. Try again in 1 s.");
    harness.timers.advance(1000);
    EXPECT_EQ(message(), "<none>");
}

TEST_F(LockScreenTest, ALockWhileAWaitRunsShowsTheWaitAtOnce)
{
    // Wrong PINs typed while unlocked (as when confirming the PIN in Settings) start a wait.
    runTask(appLock().setPin(QStringLiteral("135790")));
    // The checks go straight to AppLock with no lock screen there, which shows that the count of
    // failures belongs to the lock and not to the screen.
    for (int i = 0; i < 5; ++i)
        runTask(appLock().checkPin(QStringLiteral("000000")));
    ASSERT_TRUE(appLock().waitUntil());
    // Ten of the 30 seconds pass before locking, so the new screen has to open at 20 s and not
    // start the wait afresh.
    harness.timers.advance(10'000);

    appLock().load();
    QCoreApplication::processEvents();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(message(), "Too many tries. Try again in 20 s.");
    QTest::keyClicks(pad()->boxes(), QStringLiteral("1"));
    EXPECT_EQ(pad()->typedCount(), 0);
    harness.timers.advance(1000);
    EXPECT_EQ(message(), "Too many tries. Try again in 19 s.");
}

TEST_F(LockScreenTest, ForgotAndBackEmptiesThePadAndKeepsTheMessage)
{
    lockWithPin();
    typeAndSettle(QStringLiteral("000000"));
    // Three digits are too few to start a check, so they stay in the pad until the change of view
    // empties it.
    QTest::keyClicks(pad()->boxes(), QStringLiteral("123"));

    click(link(screen(), QStringLiteral("Forgot PIN?")));
    EXPECT_EQ(screen()->view(), LockScreen::View::forgot);
    // Without Windows Hello the only way offered is the sign-out.
    EXPECT_EQ(screen()->forgotText(),
              "Without the PIN, the only way back in is to sign this computer out of every account and remove its "
              "one-time codes. You can add your accounts again afterwards.");
    EXPECT_FALSE(screen()->forgotBiometricButton()->isVisible());
    EXPECT_TRUE(screen()->signOutButton()->isVisible());

    click(button(screen(), QStringLiteral("Back")));
    EXPECT_EQ(screen()->view(), LockScreen::View::pin);
    EXPECT_EQ(pad()->typedCount(), 0);
    EXPECT_EQ(message(), "Wrong PIN. 4 tries left.");
}

TEST_F(LockScreenTest, FocusAndKeysCannotLeaveTheLock)
{
    ASSERT_TRUE(harness.activate());
    int shortcutsFired = 0;
    // The shortcut belongs to the window, not to a widget under the lock, so hiding the navigator
    // alone would not keep it from firing.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), &harness.window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutsFired; });
    // Gives the field the focus before locking, so that the end of the test can see it handed
    // back.
    beneath->setFocus();
    QCoreApplication::processEvents();

    lockWithPin();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pad()->boxes()->hasFocus());

    // A click where the field lies, through the window as the mouse does it.
    const QPoint fieldCentre = beneath->mapTo(&harness.window, beneath->rect().center());
    // Sent to the native window, the click goes to whichever widget Qt finds at that point. Sent
    // to the field itself, it would skip the lock lying over it and prove nothing.
    QTest::mouseClick(harness.window.windowHandle(), Qt::LeftButton, {}, fieldCentre);
    QCoreApplication::processEvents();
    EXPECT_FALSE(beneath->hasFocus());
    EXPECT_TRUE(pad()->boxes()->hasFocus());

    // Checks one step forwards and one step back in each round. The focus widget is read again for
    // every key, since each press may have moved it.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_TRUE(screen()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        ASSERT_TRUE(screen()->isAncestorOf(QApplication::focusWidget()));
    }

    // Focus put outside the lock by other means comes back to the pad on the next turn.
    gate->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pad()->boxes()->hasFocus());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shortcutsFired, 0);

    typeAndSettle(QStringLiteral("135790"));
    ASSERT_EQ(screen(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(beneath->hasFocus());
    // The same key that did nothing under the lock now fires once, so the earlier 0 came from the
    // lock and not from a shortcut that never worked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shortcutsFired, 1);
}

TEST_F(LockScreenTest, SigningOutRemovesTheCodesBeforeTheLockOpens)
{
    // addTotpFromUri gives back something true only on failure, hence ASSERT_FALSE for an account
    // that was added.
    ASSERT_FALSE(harness.state->addTotpFromUri(totpUri));
    lockWithPin();
    // Holds the number of codes at the first change that finds the lock open. Empty means that it
    // never opened, which differs from opening with 0 codes, and later changes cannot overwrite
    // the first count.
    std::optional<qsizetype> codesWhenOpened;
    QObject::connect(&appLock(), &AppLock::changed, [&] {
        if (!appLock().locked() && !codesWhenOpened)
            codesWhenOpened = harness.state->totpAccounts().size();
    });
    click(link(screen(), QStringLiteral("Forgot PIN?")));
    signOut(QStringLiteral("Sign out"));
    ASSERT_TRUE(waitUntil([&] { return !appLock().locked(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(codesWhenOpened, 0);
    EXPECT_FALSE(appLock().hasPin());
    EXPECT_EQ(screen(), nullptr);
    // The old home route is gone, not merely covered: one route is left, and its page is the one
    // made by the callback that the fixture gave to stackRootLayers.
    ASSERT_EQ(harness.navigator->routes().size(), 1);
    ASSERT_NE(freshStart, nullptr);
    EXPECT_EQ(harness.navigator->currentRoute()->page(), freshStart);
}

TEST_F(LockScreenTest, ASignOutThatCannotRemoveTheCodesLeavesTheLockOn)
{
    ASSERT_FALSE(harness.state->addTotpFromUri(totpUri));
    lockWithPin();
    click(link(screen(), QStringLiteral("Forgot PIN?")));
    // Switched on only after the account and the PIN are stored, as both need working writes; from
    // here on the removal of the codes fails.
    harness.storage.failWrites = true;
    signOut(QStringLiteral("Sign out"));
    ASSERT_TRUE(waitUntil([&] { return screen()->signOutFailure()->isVisible(); }));

    // A failed removal must leave everything as it was: lock, PIN, account and route. freshStart
    // is still null because the callback that builds the new page has not run.
    EXPECT_TRUE(appLock().locked());
    EXPECT_TRUE(appLock().hasPin());
    EXPECT_EQ(harness.state->totpAccounts().size(), 1);
    EXPECT_EQ(harness.navigator->routes().size(), 1);
    EXPECT_EQ(freshStart, nullptr);
    ASSERT_TRUE(screen()->signOutFailure()->isVisible());
    EXPECT_EQ(screen()->signOutFailure()->text(), "The sign-out did not finish. Try again.");
    // The button has to accept a press again, or the user could not retry.
    EXPECT_TRUE(screen()->signOutButton()->hasAction());
    harness.shoot(QStringLiteral("lock-forgot-sign-out-failed"));

    // Once the codes can be removed, trying again finishes it.
    harness.storage.failWrites = false;
    signOut(QStringLiteral("Sign out"));
    ASSERT_TRUE(waitUntil([&] { return !appLock().locked(); }));
    EXPECT_TRUE(harness.state->totpAccounts().isEmpty());
}

TEST_F(LockScreenTest, SigningOutAsksFirstNamingWhatGoes)
{
    ASSERT_TRUE(harness.activate());
    ASSERT_FALSE(harness.state->addTotpFromUri(totpUri));
    harness.storeDeployment(QStringLiteral("d1"), QStringLiteral("Acme"), {5});
    // The deployment was put straight into storage, so the registry has to load before it counts
    // an organization that a sign-out could remove.
    runTask(harness.services->registry().load());
    lockWithPin();
    click(link(screen(), QStringLiteral("Forgot PIN?")));

    // The first round declines with the Cancel button, the second with Escape; both must have the
    // same effect.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape);
        click(screen()->signOutButton());
        ASSERT_TRUE(waitUntil([&] { return button(screen(), QStringLiteral("Cancel")) != nullptr; }));
        // Collected anew in each round, after the alert has opened, so that the list includes the
        // texts of the alert now showing.
        const auto texts = screen()->findChildren<StyledText *>();
        const auto textOf = [&](const char *name) {
            for (StyledText *text : texts)
                if (text->objectName() == QLatin1String(name) && text->isVisible())
                    return text->text();
            return QString();
        };
        EXPECT_EQ(textOf("alertTitle"), QStringLiteral("Sign out of this computer?"));
        EXPECT_EQ(textOf("alertText"),
                  QStringLiteral("Every organization is unenrolled, all device keys are deleted, and your "
                                 "authenticator codes are removed from this computer. You can add your accounts again "
                                 "afterwards."));
        EXPECT_TRUE(screen()->isAncestorOf(QApplication::focusWidget()));   // the alert has the keys
        if (!byEscape)
            harness.shoot(QStringLiteral("lock-forgot-sign-out-ask"));

        // Nothing goes until it is confirmed.
        if (byEscape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            click(button(screen(), QStringLiteral("Cancel")));
        ASSERT_TRUE(waitUntil([&] { return button(screen(), QStringLiteral("Cancel")) == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(harness.state->totpAccounts().size(), 1);
        EXPECT_EQ(harness.services->registry().all().size(), 1);
        EXPECT_TRUE(appLock().locked());
        EXPECT_FALSE(screen()->busy());
        // Closing the alert returns the focus to the button that opened it, so keyboard users keep
        // their place.
        EXPECT_TRUE(screen()->signOutButton()->hasFocus());
    }
}

TEST_F(LockScreenTest, WithoutAVerificationKindNothingOffersIt)
{
    lockWithPin();
    // The setting is on but the harness offers no verification, so the setting alone must not
    // bring up a prompt or a button.
    appLock().setBiometricUnlock(true);
    QCoreApplication::processEvents();
    // Gives a delayed prompt time to appear before its absence is checked.
    harness.timers.advance(1000);
    EXPECT_FALSE(harness.verification.lastReason);
    EXPECT_EQ(pad()->biometricButton(), nullptr);
    click(link(screen(), QStringLiteral("Forgot PIN?")));
    EXPECT_FALSE(screen()->forgotBiometricButton()->isVisible());
    EXPECT_TRUE(screen()->forgotText().startsWith(QStringLiteral("Without the PIN")));
}

// The colour of the left edge of box `index`, half-way down, in `picture`.
QRgb boxEdge(const QImage &picture, PinPad *pad, QWidget *window, int index)
{
    const QWidget *boxes = pad->boxes();
    // One box and one gap. The row has six boxes but only five gaps, so a gap is added before
    // dividing: (338 + 10) / 6 = 58, which puts the left edge of box 2 at x = 116.
    const int step = (boxes->width() + 10) / 6;
    // The picture shows the whole window, so the point is mapped from the boxes to the window.
    // This takes one picture pixel per logical pixel.
    return picture.pixel(boxes->mapTo(window, QPoint(index * step, boxes->height() / 2)));
}

TEST_F(LockScreenTest, GalleryOfThePinAndForgotViews)
{
    ASSERT_TRUE(harness.activate());
    lockWithPin();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pad()->boxes()->hasFocus());
    // Two digits fill boxes 0 and 1, which makes box 2 the one for the next digit. Box 1 is
    // checked below as well, to show that the accent is not on a filled box.
    QTest::keyClicks(pad()->boxes(), QStringLiteral("12"));

    // Opaque on the theme's background, the content at most 420 wide, six boxes, and the box
    // for the next digit outlined in the accent colour.
    EXPECT_EQ(pad()->parentWidget()->width(), 420);
    EXPECT_EQ(pad()->boxes()->size(), QSize(6 * 48 + 5 * 10, 56));
    auto [dark, light] = harness.shoot(QStringLiteral("lock-pin"));
    // A point this near the corner lies outside the content, so it shows the plain background. The
    // values are ARGB, and the leading FF means opaque.
    EXPECT_EQ(dark.pixel(2, 2), 0xFF0A0B0E);
    EXPECT_EQ(light.pixel(2, 2), 0xFFF2F4F8);
    EXPECT_EQ(boxEdge(dark, pad(), &harness.window, 2), 0xFF3E6BFF);
    EXPECT_EQ(boxEdge(light, pad(), &harness.window, 2), 0xFF0031E4);
    EXPECT_NE(boxEdge(dark, pad(), &harness.window, 1), 0xFF3E6BFF);

    // Without this, "12" and the first four zeros would already make six digits and start a check
    // of 120000.
    pad()->clear();
    typeAndSettle(QStringLiteral("000000"));
    std::tie(dark, light) = harness.shoot(QStringLiteral("lock-pin-wrong"));
    // After a wrong PIN all six boxes take the error colour, not just the next one.
    for (int box = 0; box < 6; ++box) {
        EXPECT_EQ(boxEdge(dark, pad(), &harness.window, box), 0xFFFF5A52) << box;
        EXPECT_EQ(boxEdge(light, pad(), &harness.window, box), 0xFFDD342C) << box;
    }

    click(link(screen(), QStringLiteral("Forgot PIN?")));
    harness.shoot(QStringLiteral("lock-forgot"));
}

TEST_F(LockScreenTest, GalleryOfAWait)
{
    lockWithStoredWait(900'000);
    harness.shoot(QStringLiteral("lock-pin-wait"));
}

// Verification whose probe answers only when the test says, as Windows Hello's takes a while.
class LateVerification final : public platform::UserVerification {
public:
    // The promise is started but holds no result, so whoever awaits its future stays suspended
    // until the test finishes it.
    LateVerification() { probe.start(); }

    QCoro::Task<bool> isDeviceSupported() override { co_return co_await probe.future(); }

    // Notes each prompt and refuses it, so the size of reasons is the number of prompts.
    QCoro::Task<bool> authenticate(QString reason, platform::UserVerificationOptions) override
    {
        reasons.append(reason);
        co_return false;
    }

    QPromise<bool> probe;
    QStringList reasons;
};

TEST_F(LockScreenTest, WindowsHelloKnownOnlyAfterTheLockCameOnIsStillOfferedOnce)
{
    LateVerification verification;
    // A second app state, on the harness's storage and clock but with the late verification. The
    // PIN and the setting still come from the harness's services, so only the answer about Windows
    // Hello is delayed.
    AppState lateState(harness.storage, harness.prefs, verification, harness.clock);
    QWidget host;
    ThemeScope theme(&host, AppTheme::dark());
    ScreenContext context(*harness.services, lateState, ScreenPlatform{harness.clipboard, harness.launcher, {}, harness.timers},
                          host);
    runTask(appLock().setPin(QStringLiteral("135790")));
    appLock().setBiometricUnlock(true);
    // Made by hand instead of by the gate, because it has to use the context with the late state.
    // The host owns it as its parent.
    auto *lockScreen = new LockScreen(context, nullptr, {}, &host);
    host.show();
    harness.timers.advance(1000);
    EXPECT_TRUE(verification.reasons.isEmpty());
    EXPECT_EQ(lockScreen->pad()->biometricButton(), nullptr);

    // The result has to be added before finish(), as a finished promise takes no more results.
    // Finishing resumes the suspended probe.
    verification.probe.addResult(true);
    verification.probe.finish();
    ASSERT_TRUE(waitUntil([&] { return lateState.biometricKind() == BiometricKind::windowsHello; }));
    // Moves no time but runs what is already due, which is how the automatic prompt starts.
    harness.timers.advance(0);
    EXPECT_EQ(verification.reasons, QStringList{QStringLiteral("Unlock Quillmar")});
    ASSERT_NE(lockScreen->pad()->biometricButton(), nullptr);
    EXPECT_EQ(lockScreen->pad()->biometricButton()->label(), "Use Windows Hello");

    // Later changes of the app state do not offer it again.
    ASSERT_FALSE(lateState.addTotpFromUri(totpUri));
    harness.timers.advance(1000);
    EXPECT_EQ(verification.reasons.size(), 1);
}

class LockScreenWithHelloTest : public LockScreenTest {
protected:
    // The kind of verification is known only once the probe has answered, so the tests must not
    // begin before then. EXPECT is used because ASSERT returns from the function, which a
    // constructor does not allow.
    LockScreenWithHelloTest() : LockScreenTest(true)
    {
        EXPECT_TRUE(waitUntil([this] { return harness.state->biometricKind() == BiometricKind::windowsHello; }));
    }

    void lockWithHello()
    {
        runTask(appLock().setPin(QStringLiteral("135790")));
        // Switched on before load() locks, so that the new lock screen finds it on when it appears
        // and can prompt by itself.
        appLock().setBiometricUnlock(true);
        appLock().load();
        QCoreApplication::processEvents();
    }
};

TEST_F(LockScreenWithHelloTest, OffersWindowsHelloByItselfOncePerLock)
{
    harness.verification.promptOutcome = false;
    lockWithHello();
    harness.timers.advance(0);
    EXPECT_EQ(harness.verification.lastReason, "Unlock Quillmar");
    // Cancelled: the pad is ready and nothing is said.
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(message(), "<none>");
    QTest::keyClicks(pad()->boxes(), QStringLiteral("1"));
    EXPECT_EQ(pad()->typedCount(), 1);

    // Emptied so that a later value can only come from a new prompt. Five seconds then pass
    // without one: a cancelled prompt is not repeated by itself.
    harness.verification.lastReason.reset();
    harness.timers.advance(5000);
    EXPECT_FALSE(harness.verification.lastReason);

    ASSERT_NE(pad()->biometricButton(), nullptr);
    EXPECT_EQ(pad()->biometricButton()->label(), "Use Windows Hello");
    harness.shoot(QStringLiteral("lock-pin-hello"));
    harness.verification.promptOutcome = true;
    click(pad()->biometricButton());
    EXPECT_EQ(harness.verification.lastReason, "Unlock Quillmar");
    EXPECT_FALSE(appLock().locked());

    // The next lock offers it again, and a verified user is let in.
    harness.verification.lastReason.reset();
    // Locks again without a new PIN. The single automatic prompt counts per lock, so this one gets
    // its own, and its success opens the lock with no click.
    appLock().load();
    QCoreApplication::processEvents();
    ASSERT_NE(screen(), nullptr);
    harness.timers.advance(0);
    EXPECT_EQ(harness.verification.lastReason, "Unlock Quillmar");
    EXPECT_FALSE(appLock().locked());
}

TEST_F(LockScreenWithHelloTest, AForgottenPinIsReplacedAfterWindowsHello)
{
    harness.verification.promptOutcome = false;
    lockWithHello();
    // Lets the automatic prompt run and be cancelled first, so that the reason checked later comes
    // from the button in the forgot view.
    harness.timers.advance(0);
    click(link(screen(), QStringLiteral("Forgot PIN?")));
    EXPECT_EQ(screen()->forgotText(),
              "Use Windows Hello to set a new PIN. Or sign this computer out of every account and start again.");
    QButton *useHello = screen()->forgotBiometricButton();
    ASSERT_TRUE(useHello->isVisible());
    EXPECT_EQ(useHello->label(), "Use Windows Hello");
    harness.shoot(QStringLiteral("lock-forgot-hello"));

    // A cancelled prompt leaves the view as it was.
    click(useHello);
    EXPECT_EQ(harness.verification.lastReason, "Confirm it's you to set a new PIN");
    EXPECT_EQ(screen()->view(), LockScreen::View::forgot);

    harness.verification.promptOutcome = true;
    click(useHello);
    // Verification here leads to choosing a new PIN and does not open the lock by itself; the lock
    // opens after the new PIN has been entered twice.
    ASSERT_EQ(screen()->view(), LockScreen::View::newPin);
    PinSetupFlow *flow = screen()->newPinFlow();
    EXPECT_EQ(flow->title(), "Set a new PIN");
    harness.shoot(QStringLiteral("lock-new-pin"));
    // The first six digits choose the PIN and the second six repeat it.
    QTest::keyClicks(flow->pad()->boxes(), QStringLiteral("246801"));
    QTest::keyClicks(flow->pad()->boxes(), QStringLiteral("246801"));
    ASSERT_TRUE(waitUntil([&] { return !appLock().locked(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen(), nullptr);
    // The lock being open does not prove which PIN was stored, so the new one is checked against
    // AppLock directly.
    EXPECT_EQ(runTask(appLock().checkPin(QStringLiteral("246801"))), PinCheck(PinOk{}));
}

} // namespace
} // namespace quillmar
