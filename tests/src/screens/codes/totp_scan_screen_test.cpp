/*
 * Drives the TOTP scan screen with a fake scanner, timers, storage and lifecycle, and checks what
 * it shows, what reaches the application state and what it answers on closing. The fixture pushes
 * the screen over an empty page and keeps the push as an unfinished task, so a test first feeds
 * codes or clicks and only then reads the answer. Whether a code counts depends on the moment: a
 * pause after a failure or a screen on top makes the scan pass it by. The layout tests resize the
 * window and measure the square that holds the camera picture or its error.
 */
#include "screens/codes/totp_scan_screen.h"

#include "code_screens_test_support.h"
#include "src/screens/screen_harness.h"

#include "screens/codes/camera_error_view.h"
#include "screens/codes/totp_manual_screen.h"
#include "widgets/back_link.h"
#include "widgets/labelled_field.h"
#include "widgets/q_button.h"
#include "widgets/scan_frame.h"
#include "widgets/scan_line.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using platform::AppLifecycleState;
using platform::ScannerErrorCode;
using test::click;
using test::onTop;

// The two bad links fail with different messages, so a test can tell from the message alone which
// of its scans was reported.
const QString validLink = QStringLiteral("otpauth://totp/Acme:jane?secret=JBFHX9CSUMMI2IFV&issuer=Acme");
const QString notALink = QStringLiteral("https://example.com/menu");
const QString counterLink = QStringLiteral("otpauth://hotp/Acme:jane?secret=JBFHX9CSUMMI2IFV&counter=1");

// The navigator owns the page, so `screen` is only borrowed and must not be dereferenced once its
// route has closed.
class TotpScanScreenTest : public ::testing::Test {
protected:
    TotpScanScreenTest()
    {
        harness.show(std::make_unique<QWidget>());   // the codes screen's place
        auto page = std::make_unique<TotpScanScreen>(*harness.context);
        screen = page.get();
        // The task ends when the route closes. It is stored rather than awaited, since waiting
        // here would block before the test could do anything.
        answer = std::make_unique<QCoro::Task<std::optional<QString>>>(harness.navigator->push<QString>(std::move(page)));
        // Gives whatever the new screen has queued its turn before the tests look at the scanner.
        QCoreApplication::processEvents();
        scanner = harness.lastScanner;
    }

    // Compares addresses only, so it can also be asked after the scan has closed; the empty page
    // below keeps a current route in place.
    bool shown() const { return harness.navigator->currentRoute()->page() == screen; }
    // Moves the task out, so it can be read once per test, and only after the step that closes the
    // screen.
    std::optional<QString> answered() { return test::runTask(std::move(*answer)); }

    test::ScreenHarness harness;
    TotpScanScreen *screen = nullptr;
    test::FakeQrScanner *scanner = nullptr;
    std::unique_ptr<QCoro::Task<std::optional<QString>>> answer;
};

TEST_F(TotpScanScreenTest, AddsTheFirstCodeThatHasTextAndClosesWithCodeAdded)
{
    ASSERT_EQ(scanner->starts, 1);
    EXPECT_EQ(screen->cameraError(), nullptr);

    // One detection can carry several codes. The one without text and the one with empty text are
    // skipped without a message, and the third is added.
    scanner->detect({std::nullopt, QString(), validLink});

    EXPECT_FALSE(shown());
    EXPECT_EQ(answered(), "Code added");
    ASSERT_EQ(harness.state->totpAccounts().size(), 1);
    EXPECT_EQ(harness.state->totpAccounts()[0].issuer, "Acme");
}

TEST_F(TotpScanScreenTest, AFailedCodeIsReportedAndScanningResumesAfterThePause)
{
    scanner->detect({notALink});
    EXPECT_EQ(screen->message(), "That QR code is not a valid authenticator setup code.");

    // The pause is 1200 long on the fake timers: at 1199 the next code is still dropped, and the 1
    // added below ends it. The counter link has its own message, so an unchanged message shows
    // that it was not read.
    harness.timers.advance(1199);
    scanner->detect({counterLink});   // during the pause: ignored
    EXPECT_EQ(screen->message(), "That QR code is not a valid authenticator setup code.");

    harness.timers.advance(1);
    scanner->detect({counterLink});
    EXPECT_EQ(screen->message(), "Counter-based (HOTP) codes are not supported.");
    EXPECT_TRUE(shown());
    EXPECT_TRUE(harness.state->totpAccounts().isEmpty());
}

TEST_F(TotpScanScreenTest, ADuplicateOrAFailedWriteLeavesTheScreenOpenWithItsMessage)
{
    // Puts the account into the state directly, which makes the first scan a duplicate.
    harness.state->addTotpAccount(*TotpAccount::tryParseUri(validLink));
    scanner->detect({validLink});
    EXPECT_EQ(screen->message(), "Acme is already in your codes.");

    // The pause after the duplicate has to run out first, or the next code would be ignored and
    // the old message would stay.
    harness.timers.advance(1200);
    harness.storage.failWrites = true;
    scanner->detect({QStringLiteral("otpauth://totp/Other:joe?secret=GEZDGNBVGY3TQOJQ")});
    EXPECT_EQ(screen->message(), "The code could not be saved.");
    EXPECT_TRUE(shown());
    // Only the account added at the start remains: a write that fails leaves no entry in the state
    // either.
    EXPECT_EQ(harness.state->totpAccounts().size(), 1);
}

TEST_F(TotpScanScreenTest, TheManualRoadClosesBothScreensOnlyWhenAnEntryWasAdded)
{
    // Looked up once for both visits: the scan page stays alive under the manual screen, so the
    // button is still the same one after Cancel.
    QButton *manual = onTop<QButton>(*harness.navigator, QStringLiteral("Can't scan? Enter a setup key"));
    click(manual);
    ASSERT_TRUE(qobject_cast<TotpManualScreen *>(harness.navigator->currentRoute()->page()));
    click(onTop<BackLink>(*harness.navigator, QStringLiteral("Cancel")));
    EXPECT_TRUE(shown());

    click(manual);
    auto *typed = qobject_cast<TotpManualScreen *>(harness.navigator->currentRoute()->page());
    QTest::keyClicks(typed->serviceField()->lineEdit(), QStringLiteral("Bank"));
    QTest::keyClicks(typed->keyField()->lineEdit(), QStringLiteral("JBFHX9CSUMMI2IFV"));
    click(typed->addButton());

    // The one route left is the fixture's empty page. The manual screen's result has become the
    // scan's own answer.
    EXPECT_EQ(harness.navigator->routes().size(), 1);
    EXPECT_EQ(answered(), "Bank added");
}

// A code read while the manual entry screen covers the scan could be neither answered nor shown:
// it waits, and scanning goes on once the scan shows again.
TEST_F(TotpScanScreenTest, NothingIsAddedWhileAnotherScreenCoversTheScan)
{
    click(onTop<QButton>(*harness.navigator, QStringLiteral("Can't scan? Enter a setup key")));
    ASSERT_TRUE(qobject_cast<TotpManualScreen *>(harness.navigator->currentRoute()->page()));
    scanner->detect({validLink});
    EXPECT_TRUE(harness.state->totpAccounts().isEmpty());
    EXPECT_TRUE(qobject_cast<TotpManualScreen *>(harness.navigator->currentRoute()->page()));

    click(onTop<BackLink>(*harness.navigator, QStringLiteral("Cancel")));
    ASSERT_TRUE(shown());
    // The timers have not moved since the covered reading, so this also shows that it started no
    // pause.
    scanner->detect({validLink});
    EXPECT_FALSE(shown());
    EXPECT_EQ(answered(), "Code added");
    EXPECT_EQ(harness.state->totpAccounts().size(), 1);
}

TEST_F(TotpScanScreenTest, TheCameraStopsInTheBackgroundAndItsErrorsShowTheirViews)
{
    const struct {
        ScannerErrorCode code;
        const char *title;
        const char *text;
    } cases[] = {
        {ScannerErrorCode::permissionDenied, "Camera access is off",
         "Allow camera access in Settings to scan QR codes, or enter the setup key by hand instead."},
        {ScannerErrorCode::unavailable, "Camera unavailable",
         "The camera could not be started. You can still enter the setup key by hand."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // The failure is set while the camera is stopped, because it is the start on resuming that
        // runs into it.
        harness.lifecycle.setState(AppLifecycleState::hidden);
        EXPECT_FALSE(scanner->running);
        scanner->startFailure = c.code;
        harness.lifecycle.setState(AppLifecycleState::resumed);
        QCoreApplication::processEvents();
        ASSERT_NE(screen->cameraError(), nullptr);
        EXPECT_EQ(screen->cameraError()->title(), c.title);
        EXPECT_EQ(screen->cameraError()->text(), c.text);
    }
    harness.shoot(QStringLiteral("totp-scan-camera-unavailable"));

    // This time the way back leads from `inactive`, and with the failure cleared the resume both
    // restarts the camera and removes the error view.
    harness.lifecycle.setState(AppLifecycleState::inactive);
    scanner->startFailure.reset();
    harness.lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_TRUE(scanner->running);
    EXPECT_EQ(screen->cameraError(), nullptr);
}

// The reason sits in the clear square, off the frame's corner marks, and no scan line sweeps
// over it, also in the smallest square.
TEST_F(TotpScanScreenTest, TheCameraErrorReadsWhollyInsideTheScanSquare)
{
    scanner->startFailure = ScannerErrorCode::unavailable;
    harness.lifecycle.setState(AppLifecycleState::hidden);
    harness.lifecycle.setState(AppLifecycleState::resumed);
    QCoreApplication::processEvents();
    ASSERT_NE(screen->cameraError(), nullptr);
    for (const int width : {680, 300}) {
        SCOPED_TRACE(width);
        harness.window.resize(width, 720);
        QCoreApplication::processEvents();
        const QRect square = screen->scanFrame()->geometry();
        const QList<StyledText *> texts = screen->cameraError()->findChildren<StyledText *>();
        // Checks the count first, as the loop below would pass without looking at anything if no
        // text were found.
        ASSERT_EQ(texts.size(), 2);
        for (const StyledText *text : texts) {
            SCOPED_TRACE(text->text().toStdString());
            // A child's own position is relative to its parent, so the corner is mapped to the
            // screen before the comparison. The inset of 8 clears the marks with 5 to spare; in a
            // square of 200 it leaves 184 for the text.
            const QRect shown(text->mapTo(screen, QPoint()), text->size());
            // The marks run along the square's edges, 3 wide.
            EXPECT_TRUE(square.adjusted(8, 8, -8, -8).contains(shown));
        }
        EXPECT_FALSE(screen->scanFrame()->scanLine()->isVisible());
    }
    // A square of the program's window holds the orb too.
    harness.window.resize(test::ScreenHarness::windowSize);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->cameraError()->findChild<StatusOrb *>()->isVisible());
}

TEST_F(TotpScanScreenTest, TheTorchFlipsOnlyWhenTheScannerSwitchedIt)
{
    click(onTop(*harness.navigator, QStringLiteral("Torch")));
    EXPECT_TRUE(scanner->torchOn);
    EXPECT_TRUE(screen->torchOn());

    harness.lifecycle.setState(AppLifecycleState::hidden);   // no running camera: the toggle fails
    click(onTop(*harness.navigator, QStringLiteral("Torch")));
    // The torch was on before, so it must still read as on: the screen follows the scanner's
    // result, not the click.
    EXPECT_TRUE(screen->torchOn());
}

// At 400 the side is 248, or 62% of the width. The same share would give 186 at 300 and 372 at
// 600, where 200 and 280 are expected, so the side is bounded at both ends.
TEST_F(TotpScanScreenTest, TheScanSquareFollowsTheWindowWidth)
{
    const struct {
        int width;
        int side;
    } cases[] = {{300, 200}, {600, 280}, {400, 248}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        harness.window.resize(c.width, 720);
        QCoreApplication::processEvents();
        const QRect frame = screen->scanFrame()->geometry();
        EXPECT_EQ(frame.width(), c.side);
        // Equal margins on both sides: at width 300, a left edge of 50 gives 50 * 2 + 200 = 300.
        EXPECT_EQ(frame.left() * 2 + frame.width(), c.width);
        // The square's centre lies at 42% of the height, here 302.4. Geometry is in whole pixels,
        // hence the tolerance of 1.
        EXPECT_NEAR(frame.top() + c.side / 2.0, 720 * 0.42, 1);
    }
}

} // namespace
} // namespace quillmar
