/*
 * Checks when the splash screen hands over and to which page, by moving fake timers to the exact
 * millisecond. The splash looks every 120 ms whether the start has finished, and from 2000 ms on
 * it needs only the stored state to be loaded. A stored organisation leads to the shell, a PIN
 * without one to the welcome page, and neither to PIN set-up. Tests fill the storage first, then
 * show the splash, then start the services, holding server or key replies where the start must
 * stay unfinished. The last test covers the fade on a hand-driven animation clock.
 */
#include "onboarding_fixture.h"
#include "../../theme/manual_animation_clock.h"

#include "screens/enrollment/add_account_screen.h"
#include "screens/onboarding/fade_cover.h"
#include "screens/onboarding/welcome_screen.h"
#include "widgets/spinner.h"

namespace quillmar {
namespace {

using test::click;
using test::OnboardingTest;
using test::ServerAnswer;
using test::waitUntil;

class SplashScreenTest : public OnboardingTest {};

TEST_F(SplashScreenTest, RoutesAtTheNextCheckAfterTheStartFinishesNotAtTheLimit)
{
    storeOrganisation();
    h.server.answer(QString::fromLatin1(accountsPath), ServerAnswer{.held = true});
    SplashScreen *splash = showSplash();
    startInBackground();
    // A held account request means that the stored state is loaded while the start still waits for
    // the server.
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));

    h.timers.advance(300);
    EXPECT_FALSE(splash->routed()) << "loaded but not started, and the limit is still ahead";
    h.server.release();
    ASSERT_TRUE(waitUntil([&] { return h.services->started(); }));

    // Checks fall at 120, 240 and 360 ms. The start ended at 300, so 359 is still too early and
    // 360 routes, long before the limit.
    h.timers.advance(59);
    EXPECT_FALSE(splash->routed()) << "the check after the start comes at 360 ms";
    h.timers.advance(1);
    ASSERT_TRUE(shellOnTop());
    // The fixture sets `shellTab` to -1, so 0 shows that the shell factory really ran, and with
    // the first tab.
    EXPECT_EQ(shellTab, 0);
    EXPECT_EQ(h.navigator->routes().size(), 1) << "the splash is replaced, not covered";
}

TEST_F(SplashScreenTest, RoutesAtTheLimitByTheStoredStateWhileAServerStillAnswers)
{
    storeOrganisation();
    storePin();
    h.server.answer(QString::fromLatin1(accountsPath), ServerAnswer{.held = true});
    SplashScreen *splash = showSplash();
    startInBackground();
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));

    h.timers.advance(1999);
    EXPECT_FALSE(splash->routed());
    // 2000 is not a multiple of 120 (the checks near it are at 1920 and 2040), so it is the limit
    // itself that routes here.
    h.timers.advance(1);
    ASSERT_TRUE(shellOnTop());
    EXPECT_FALSE(h.services->started());

    h.timers.advance(5000);
    EXPECT_TRUE(shellOnTop()) << "a PIN is set: no offer";
    EXPECT_EQ(h.navigator->routes().size(), 1);
    h.server.release();
}

TEST_F(SplashScreenTest, FirstRunSetsUpAPinWithoutAWayBackThenWelcomes)
{
    // The biometric step near the end of this test appears only if the kind is known, so it is
    // awaited before anything else.
    ASSERT_TRUE(waitUntil([&] { return h.state->biometricKind() != BiometricKind::none; }));
    showSplash();
    h.start();
    h.timers.advance(120);

    auto *setup = topAs<PinSetupScreen>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
    EXPECT_TRUE(texts().contains(QStringLiteral("You'll use it to open Quillmar. Choose 6 digits.")));
    EXPECT_FALSE(button(QStringLiteral("Not now"))) << "no way past the first run's PIN";
    EXPECT_EQ(h.navigator->routes().size(), 1) << "nothing under it to go back to";
    QTest::keyClick(h.navigator, Qt::Key_Escape);
    EXPECT_EQ(topAs<PinSetupScreen>(), setup);

    typePin(QStringLiteral("284915"));
    typePin(QStringLiteral("284915"));
    // `typePin` only processes pending events, so the storing of the PIN has to be awaited here.
    ASSERT_TRUE(waitUntil([&] { return setup->flow()->step() == PinSetupFlow::Step::biometric; }));
    EXPECT_TRUE(h.services->appLock().hasPin());
    click(button(QStringLiteral("Not now")));

    ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
    EXPECT_EQ(h.navigator->routes().size(), 1);
}

TEST_F(SplashScreenTest, WithAPinAndNoOrganisationsWelcomesAndTakesClicksWhileFadingIn)
{
    storePin();
    showSplash();
    h.start();
    h.timers.advance(120);
    ASSERT_NE(topAs<WelcomeScreen>(), nullptr);
    ASSERT_NE(top()->findChild<FadeCover *>(), nullptr);

    // Through the window, so that what lies over the button is hit first.
    QButton *next = button(QStringLiteral("Activation code or invite link"));
    // Until the layout has run the button has no size, and its centre would map to a meaningless
    // point in the window.
    ASSERT_TRUE(waitUntil([next] { return !next->size().isEmpty(); }));
    QTest::mouseClick(h.window.windowHandle(), Qt::LeftButton, {}, next->mapTo(&h.window, next->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_NE(topAs<AddAccountScreen>(), nullptr);
}

TEST_F(SplashScreenTest, OffersAPinOverTheShellOnceAndRemembersNotNow)
{
    storeOrganisation();
    showSplash();
    h.start();
    h.timers.advance(120);
    ASSERT_TRUE(shellOnTop());

    // The offer comes 600 ms after the shell: nothing at 599, the page one millisecond later.
    h.timers.advance(599);
    EXPECT_TRUE(shellOnTop());
    h.timers.advance(1);
    auto *offer = topAs<PinSetupScreen>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->flow()->title(), QStringLiteral("Protect Quillmar with a PIN"));
    EXPECT_TRUE(texts().contains(QStringLiteral("New: lock the app with a 6-digit PIN, and unlock with your fingerprint "
                                                "or face. You can turn it off in Settings.")));
    QTest::keyClick(h.navigator, Qt::Key_Escape);
    EXPECT_EQ(topAs<PinSetupScreen>(), offer) << "no way back but its own";

    click(button(QStringLiteral("Not now")));
    ASSERT_TRUE(shellOnTop());
    EXPECT_EQ(h.navigator->routes().size(), 1);
    EXPECT_TRUE(h.storage.values.value(QStringLiteral("app_lock_v1")).contains(QStringLiteral("\"setupPrompted\":true")));

    // A later splash (after a sign-out from the lock screen, or the next run) offers nothing.
    h.navigator->pushAndRemoveAll(std::make_unique<Route>(std::make_unique<SplashScreen>(*h.context)));
    // The services are still started, so the new splash routes at its first check. The 5000 ms
    // that follow go well past the 600 at which an offer would appear.
    h.timers.advance(120);
    ASSERT_TRUE(shellOnTop());
    h.timers.advance(5000);
    EXPECT_TRUE(shellOnTop());
}

TEST_F(SplashScreenTest, RoutesOnce)
{
    SplashScreen *splash = showSplash();
    h.start();
    h.timers.advance(120);
    ASSERT_TRUE(splash->routed());
    QWidget *first = top();
    // Takes the clock to 2120 ms, past the limit. The count of 0 below shows that neither the
    // repeated check nor the limit is left running.
    h.timers.advance(2000);
    EXPECT_EQ(top(), first) << "the limit after routing does nothing";
    EXPECT_EQ(h.timers.activeCount(), 0);
}

// The choice of the first screen presupposes the stored lock and deployments: routing before
// they are read would take someone with a PIN to a first run's PIN set-up.
TEST_F(SplashScreenTest, WaitsPastTheLimitUntilTheStoredStateIsLoaded)
{
    storeOrganisation();
    storePin();
    // Must exist before the start, so that the start's key request reaches this host and stays
    // unanswered.
    test::HeldKeyHost keys(h.hostEnd, h.keyHost);
    SplashScreen *splash = showSplash();
    startInBackground();
    ASSERT_TRUE(waitUntil([&] { return keys.heldCount() == 1; }));

    h.timers.advance(2500);
    EXPECT_FALSE(splash->routed());
    EXPECT_TRUE(splash->findChild<Spinner *>()->isVisible());

    keys.answerAll({});
    ASSERT_TRUE(waitUntil([&] { return h.services->stateLoaded(); }));
    // Checks go on after the limit. With 2500 ms gone the next one is due at 2520, so another 120
    // ms is sure to include it.
    h.timers.advance(120);
    EXPECT_TRUE(shellOnTop());
}

TEST_F(SplashScreenTest, AFailedStartIsShownAndNeverRouted)
{
    storeOrganisation();
    storePin();
    // Kept for the last line of the test: a failed start must leave the stored lock exactly as it
    // was.
    const QString storedLock = h.storage.values.value(QStringLiteral("app_lock_v1"));
    test::HeldKeyHost keys(h.hostEnd, h.keyHost);
    SplashScreen *splash = showSplash();
    startInBackground();
    ASSERT_TRUE(waitUntil([&] { return keys.heldCount() == 1; }));

    // A key reply the module cannot read ends the start before the deployments are loaded.
    keys.answerAll(engine::EncodableValue(engine::EncodableMap{{QStringLiteral("xy"), QByteArray("short")}}));
    ASSERT_TRUE(waitUntil([&] { return startFailed; }));
    // The splash learns of the failure at its next check, not at the moment the start throws.
    h.timers.advance(120);
    EXPECT_TRUE(splash->showsFailure());
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quillmar couldn't restore your secure session"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Invalid argument (xy): must be 64 bytes")));
    EXPECT_FALSE(splash->findChild<Spinner *>()->isVisible()) << "no spinner without a way forward";
    h.shoot(QStringLiteral("splash-failed"));

    h.timers.advance(10000);
    EXPECT_EQ(topAs<SplashScreen>(), splash);
    EXPECT_EQ(h.storage.values.value(QStringLiteral("app_lock_v1")), storedLock);
}

TEST_F(SplashScreenTest, ShowsTheMarkAndTheVersion)
{
    SplashScreen *splash = showSplash();
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quillmar")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ENTERPRISE MFA")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Restoring secure session · v3.4.4")));
    h.shoot(QStringLiteral("splash"));
    EXPECT_FALSE(splash->routed());
}

TEST(FadeCover, FadesOutOver420MillisecondsAndGoes)
{
    test::ManualAnimationClock animations;
    QWidget replaced;
    replaced.resize(80, 60);
    QWidget page;
    page.resize(80, 60);
    // The cover deletes itself when the fade ends; `QPointer` turns null at that point, so the
    // test can observe it without a dangling pointer.
    QPointer<FadeCover> cover = new FadeCover(replaced.grab(), &page);
    EXPECT_EQ(cover->geometry(), page.rect());
    animations.advanceBy(0);   // the animation joins the clock

    // Half of 420 ms gives an opacity of 0.5. Then 210 + 209 = 419 leaves the cover alive, and the
    // last millisecond ends it.
    animations.advanceBy(210);
    EXPECT_NEAR(cover->opacity(), 0.5, 0.01);
    animations.advanceBy(209);
    ASSERT_TRUE(cover);
    animations.advanceBy(1);
    // A deferred delete waits for an event loop, which this test does not run, so it is delivered
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(cover);
}

} // namespace
} // namespace quillmar
