/*
 * Takes the PIN set-up flow and the screen that asks for the current PIN through complete entries,
 * then checks both the screens and the lock behind them. The base fixture starts the services and
 * shows a label as the first route, so a screen under test has something beneath it. One derived
 * fixture makes Windows Hello available for the biometric step; the other stores a PIN and opens
 * the confirm screen. Storing and checking a PIN finish asynchronously, so the typing helpers wait
 * for the screen to settle before anything is asserted.
 */
#include "screens/lock/confirm_pin_screen.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/lock/pin_setup_screen.h"

#include "src/screens/screen_harness.h"

#include "widgets/back_link.h"
#include "widgets/q_button.h"

#include <QCoroCore>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::runTask;
using test::click;
using test::waitUntil;

const QString chooseSixDigits = QStringLiteral("You'll use it to open Quillmar. Choose 6 digits.");

// Leaves `onDone` unset, so that `showSetup` can install the counter. An empty `onSkip` means that
// the flow shows no "Not now" while the PIN is being chosen.
PinSetupOptions setupOptions(const QString &title, const QString &subtitle, bool offerBiometric,
                             std::function<void()> onSkip = {})
{
    PinSetupOptions options;
    options.title = title;
    options.subtitle = subtitle;
    options.offerBiometric = offerBiometric;
    options.onSkip = std::move(onSkip);
    return options;
}

// Returns null when no match is on screen, which the tests use to assert absence. `isVisible` also
// requires every ancestor to be shown, so a button on a hidden page is not found.
QButton *button(QWidget *root, const QString &label)
{
    for (QButton *candidate : root->findChildren<QButton *>())
        if (candidate->label() == label && candidate->isVisible())
            return candidate;
    return nullptr;
}

class PinSetupTest : public ::testing::Test {
protected:
    // Without verification the biometric step does not come up, even when the options allow the
    // offer.
    explicit PinSetupTest(bool offersVerification = false) : harness(offersVerification)
    {
        harness.start();
        // This label is the route that remains when a set-up page is popped, which is why a
        // cancelled page leaves a route count of 1.
        harness.show(std::make_unique<QLabel>(QStringLiteral("first route")));
    }

    // As in the lock's fixture: the pool threads that derived PIN keys end before the exit.

    AppLock &appLock() { return harness.services->appLock(); }

    PinSetupScreen *showSetup(PinSetupOptions options, bool canCancel)
    {
        // Completions are counted rather than flagged, so a test can tell "not yet" (0) from
        // "exactly once" (1).
        if (!options.onDone)
            options.onDone = [this] { ++done; };
        return harness.show(std::make_unique<PinSetupScreen>(*harness.context, std::move(options), canCancel));
    }

    PinSetupScreen *showFirstRun(bool offerBiometric = true)
    {
        return showSetup(setupOptions(QStringLiteral("Create a PIN"), chooseSixDigits, offerBiometric), false);
    }

    // Types `digits` and waits until the flow has stored the PIN or refused it.
    static void type(PinSetupFlow *flow, const QString &digits)
    {
        QTest::keyClicks(flow->pad()->boxes(), digits);
        // The pad takes digits again once the flow is ready for the next entry. A failed ASSERT
        // here returns from this helper only; the calling test carries on and reports its own
        // failures.
        ASSERT_TRUE(waitUntil([&] { return flow->pad()->digitsEnabled(); }));
        QCoreApplication::processEvents();
    }

    test::ScreenHarness harness;
    int done = 0;
};

TEST_F(PinSetupTest, RefusesPinsThatAreTooEasyToGuess)
{
    // One flow serves all seven PINs: a refusal stays in the create step and empties the pad, so
    // the next PIN can be typed straight away.
    PinSetupFlow *flow = showFirstRun()->flow();
    // In each of these every digit differs from the one before by the same amount: 0 in 111111, +1
    // in 012345, -1 in 987654.
    for (const char *pin : {"111111", "123456", "654321", "012345", "543210", "456789", "987654"}) {
        SCOPED_TRACE(pin);
        type(flow, QString::fromLatin1(pin));
        EXPECT_EQ(flow->step(), PinSetupFlow::Step::create);
        EXPECT_EQ(flow->pad()->errorText(), "Too easy to guess. Choose another PIN.");
        EXPECT_EQ(flow->pad()->typedCount(), 0);
    }
    harness.shoot(QStringLiteral("pin-setup-too-easy"));
    EXPECT_FALSE(appLock().hasPin());
}

TEST_F(PinSetupTest, AcceptsPinsThatAreNotAPatternAndAsksForThemAgain)
{
    // Each of these breaks the pattern somewhere: 123457 ends with a step of 2, 000001 with a step
    // of 1 after zeros, and 112233 alternates between 0 and 1. One break is enough to be accepted.
    for (const char *pin : {"135790", "112233", "123457", "000001"}) {
        SCOPED_TRACE(pin);
        PinSetupFlow *flow = showFirstRun()->flow();
        // A refused PIN comes first so that an error is showing. The later check for no error text
        // then proves that accepting a PIN clears it.
        type(flow, QStringLiteral("111111"));
        type(flow, QString::fromLatin1(pin));
        EXPECT_EQ(flow->step(), PinSetupFlow::Step::confirm);
        EXPECT_EQ(flow->title(), "Enter it again");
        EXPECT_EQ(flow->pad()->errorText(), std::nullopt);
        EXPECT_EQ(flow->pad()->typedCount(), 0);
        // The PIN is never repeated, so nothing gets stored and the next round starts with a fresh
        // flow.
        harness.navigator->pop();
    }
}

TEST_F(PinSetupTest, AMismatchStartsOverThenTheSamePinIsStored)
{
    PinSetupFlow *flow = showFirstRun()->flow();
    type(flow, QStringLiteral("135790"));
    harness.shoot(QStringLiteral("pin-setup-confirm"));
    type(flow, QStringLiteral("135791"));
    EXPECT_EQ(flow->step(), PinSetupFlow::Step::create);
    EXPECT_EQ(flow->title(), "Create a PIN");
    EXPECT_EQ(flow->pad()->errorText(), "PINs didn't match. Start again.");
    EXPECT_EQ(flow->pad()->typedCount(), 0);
    EXPECT_FALSE(appLock().hasPin());
    harness.shoot(QStringLiteral("pin-setup-mismatch"));

    // The first PIN is forgotten: the one typed after the mismatch is the one to repeat.
    type(flow, QStringLiteral("246801"));
    type(flow, QStringLiteral("246801"));
    ASSERT_TRUE(appLock().hasPin());
    EXPECT_FALSE(appLock().locked());
    // No Windows Hello here: the flow ends once the PIN is stored, though the offer was allowed.
    EXPECT_EQ(done, 1);
    // Asking the lock itself shows which PIN was stored. Had the flow kept 135790 from before the
    // mismatch, this check would fail.
    EXPECT_EQ(runTask(appLock().checkPin(QStringLiteral("246801"))), PinCheck(PinOk{}));
}

TEST_F(PinSetupTest, NotNowIsOfferedInBothStepsOnlyWithASkip)
{
    PinSetupFlow *plain = showFirstRun()->flow();
    EXPECT_EQ(button(plain, QStringLiteral("Not now")), nullptr);

    int skipped = 0;
    PinSetupFlow *offer = showSetup(setupOptions(QStringLiteral("Protect Quillmar with a PIN"),
                                                        QStringLiteral("New: lock the app with a 6-digit PIN, and unlock with "
                                                                       "your fingerprint or face. You can turn it off in Settings."),
                                                        true, [&] { ++skipped; }),
                                    false)
                              ->flow();
    harness.shoot(QStringLiteral("pin-setup-offer"));
    type(offer, QStringLiteral("135790"));
    // One PIN has been entered by now, so this click lands in the confirm step. Skipping there
    // drops the typed PIN and reports through `onSkip` alone, leaving `done` at 0.
    click(button(offer, QStringLiteral("Not now")));
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(appLock().hasPin());
}

TEST_F(PinSetupTest, TheFirstRunPageRefusesEveryWayBack)
{
    PinSetupScreen *page = showFirstRun();
    EXPECT_TRUE(page->findChildren<BackLink *>().isEmpty());
    // The route's identity is compared after each attempt, so replacing the page with a similar
    // one would also be noticed.
    Route *route = harness.navigator->currentRoute();

    QTest::keyClick(page->flow()->pad()->boxes(), Qt::Key_Escape);
    EXPECT_EQ(harness.navigator->currentRoute(), route);
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), Qt::BackButton,
                     Qt::BackButton, Qt::NoModifier);
    // Sent to the pad rather than the page: a mouse press that a widget ignores goes on to its
    // parents, so handlers further up get their turn as well.
    QCoreApplication::sendEvent(page->flow()->pad(), &back);
    EXPECT_EQ(harness.navigator->currentRoute(), route);
    EXPECT_FALSE(harness.navigator->maybePop());
    EXPECT_EQ(harness.navigator->currentRoute(), route);
    harness.shoot(QStringLiteral("pin-setup-first-run"));
}

TEST_F(PinSetupTest, APageThatCanBeCancelledHasABackControl)
{
    PinSetupScreen *page = showSetup(setupOptions(QStringLiteral("Choose a new PIN"), chooseSixDigits, false), true);
    const auto backs = page->findChildren<BackLink *>();
    ASSERT_EQ(backs.size(), 1);
    harness.shoot(QStringLiteral("pin-setup-can-cancel"));
    click(backs.first());
    EXPECT_EQ(harness.navigator->routes().size(), 1);
}

class PinSetupWithHelloTest : public PinSetupTest {
protected:
    PinSetupWithHelloTest() : PinSetupTest(true)
    {
        // The kind of biometrics may arrive after the services have started, and both tests depend
        // on it being known. EXPECT is used because ASSERT macros cannot return from a
        // constructor.
        EXPECT_TRUE(waitUntil([this] { return harness.state->biometricKind() == BiometricKind::windowsHello; }));
    }
};

TEST_F(PinSetupWithHelloTest, TheBiometricStepFollowsOnlyWhenOffered)
{
    // Windows Hello is available here, so `offerBiometric` being false is the only thing that
    // keeps the step away.
    PinSetupFlow *flow = showSetup(setupOptions(QStringLiteral("Choose a new PIN"), chooseSixDigits, false), true)->flow();
    type(flow, QStringLiteral("135790"));
    type(flow, QStringLiteral("135790"));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(button(flow, QStringLiteral("Use Windows Hello")), nullptr);
}

TEST_F(PinSetupWithHelloTest, TheBiometricStepTurnsUnlockOnOrLeavesItOff)
{
    // The "not now" row would pass verification if asked, so unlock staying off there is due to
    // the button and not to the prompt.
    const struct {
        const char *name;
        const char *press;
        bool verified;
        bool unlockOn;
    } cases[] = {
        {"not now", "Not now", true, false},
        {"verified", "Use Windows Hello", true, true},
        {"cancelled", "Use Windows Hello", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all rows, so the counter, the recorded reason and the lock are
        // reset before each one.
        done = 0;
        harness.verification.lastReason.reset();
        harness.verification.promptOutcome = c.verified;
        appLock().disable();
        PinSetupFlow *flow = showFirstRun()->flow();
        type(flow, QStringLiteral("135790"));
        type(flow, QStringLiteral("135790"));
        ASSERT_EQ(flow->step(), PinSetupFlow::Step::biometric);
        // The PIN is stored before the biometric question is answered, while `done` waits for the
        // answer. A cancelled prompt therefore still ends the flow with a PIN set, only without
        // biometric unlock.
        EXPECT_TRUE(appLock().hasPin());
        EXPECT_EQ(done, 0);
        if (c.unlockOn)
            harness.shoot(QStringLiteral("pin-setup-biometric"));

        click(button(flow, QString::fromLatin1(c.press)));
        EXPECT_EQ(done, 1);
        EXPECT_EQ(appLock().biometricUnlock(), c.unlockOn);
        if (QString::fromLatin1(c.press) != "Not now") {
            EXPECT_EQ(harness.verification.lastReason, "Turn on Windows Hello unlock");
        }
        harness.navigator->pop();
    }
}

class ConfirmPinTest : public PinSetupTest {
protected:
    ConfirmPinTest()
    {
        runTask(appLock().setPin(QStringLiteral("135790")));
        auto screen = std::make_unique<ConfirmPinScreen>(*harness.context, QStringLiteral("Enter your current PIN"));
        // The raw pointer is taken before ownership moves to the navigator. It is valid only while
        // the route is open.
        confirm = screen.get();
        QCoro::connect(harness.navigator->push<bool>(std::move(screen)), &harness.window,
                       [this](std::optional<bool> answer) { result = answer; });
        QCoreApplication::processEvents();
    }

    void typeAndSettle(const QString &digits)
    {
        QTest::keyClicks(confirm->pad()->boxes(), digits);
        // A right PIN settles by closing the screen, which sets `result`; a refused one settles
        // when the screen is no longer busy.
        ASSERT_TRUE(waitUntil([&] { return result || !confirm->busy(); }));
        QCoreApplication::processEvents();
    }

    ConfirmPinScreen *confirm = nullptr;
    // The outer optional tells whether the route has closed, the inner one what it answered.
    // Closed without an answer is an outer value holding `std::nullopt`.
    std::optional<std::optional<bool>> result;
};

TEST_F(ConfirmPinTest, ARightPinClosesWithTrue)
{
    harness.shoot(QStringLiteral("confirm-pin"));
    typeAndSettle(QStringLiteral("135790"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, true);
}

// The check of a right PIN may end while a route pushed meanwhile (an invite from a link) covers
// the screen: it stays open, and its pad takes the PIN again once it shows.
TEST_F(ConfirmPinTest, ARightPinCheckedWhileCoveredLeavesThePadTakingDigits)
{
    // While the screen is covered it gives no result to wait for, so the lock's own signal marks
    // the end of the check.
    QSignalSpy checked(&appLock(), &AppLock::changed);
    QTest::keyClicks(confirm->pad()->boxes(), QStringLiteral("135790"));
    // Makes sure that the check is still running when the other route is pushed; otherwise the
    // case would not arise.
    ASSERT_TRUE(confirm->busy());
    harness.navigator->push(std::make_unique<QLabel>(QStringLiteral("invite")));
    ASSERT_TRUE(waitUntil([&] { return !checked.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    EXPECT_FALSE(confirm->busy());

    harness.navigator->pop();
    QCoreApplication::processEvents();
    typeAndSettle(QStringLiteral("135790"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, true);
}

TEST_F(ConfirmPinTest, TheBackControlAnswersNotConfirmed)
{
    const auto backs = confirm->findChildren<BackLink *>();
    ASSERT_EQ(backs.size(), 1);
    click(backs.first());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
}

TEST_F(ConfirmPinTest, WrongPinsEndInAWaitThatIsNotCountedDown)
{
    // The fifth wrong PIN starts the wait, so the texts run from 4 tries left down to the 30 s
    // message.
    for (const char *expected : {"Wrong PIN. 4 tries left.", "Wrong PIN. 3 tries left.", "Wrong PIN. 2 tries left.",
                                 "Wrong PIN. 1 try left before a wait.", "Too many tries. Try again in 30 s."}) {
        typeAndSettle(QStringLiteral("000000"));
        EXPECT_EQ(confirm->pad()->errorText(), expected);
        EXPECT_EQ(confirm->pad()->typedCount(), 0);
    }
    EXPECT_FALSE(result);
    harness.shoot(QStringLiteral("confirm-pin-wait"));

    // Five seconds pass without the text changing. It is worked out anew only at the next entry,
    // which then reads 30 - 5 = 25 s.
    harness.timers.advance(5000);
    EXPECT_EQ(confirm->pad()->errorText(), "Too many tries. Try again in 30 s.");
    // During the wait even the right PIN is not compared.
    typeAndSettle(QStringLiteral("135790"));
    EXPECT_EQ(confirm->pad()->errorText(), "Too many tries. Try again in 25 s.");
    EXPECT_FALSE(result);
}

} // namespace
} // namespace quillmar
