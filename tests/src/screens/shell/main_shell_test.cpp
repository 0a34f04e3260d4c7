/*
 * Checks how the main shell switches between its four tabs by keys and clicks, keeps each tab's
 * state, marks the current row and leaves tab keys alone while something covers it. Tests call
 * showShell() first, which builds the shell and fills `shell` and `home`. Keys go to the focused
 * widget as typing does, so the KeyLog on the first tab reveals which ones the shell let through.
 * The push sheet test builds a second harness because it needs the root layers and a stored
 * deployment before the start.
 */
#include "screens/shell/main_shell.h"

#include "src/screens/screen_harness.h"

#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "screens/activity/activity_screen.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_sheet.h"
#include "screens/codes/codes_screen.h"
#include "screens/shell/shell_tab_row.h"
#include "widgets/app_sheet.h"

#include "support/fake_push_challenges.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::click;

// A tab screen that keeps the keys that reach it.
class KeyLog : public QLineEdit {
public:
    QList<QKeyCombination> keys;

protected:
    // Records the key before the line edit handles it, so a key counts as arrived whether or not
    // the edit has a use for it.
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.append(event->keyCombination());
        QLineEdit::keyPressEvent(event);
    }
};

// Fourteen one-time-code entries: more than the Codes tab shows at once.
QHash<QString, QString> manyCodes()
{
    QStringList entries;
    // arg() fills both places marked %1 in an entry, so id and issuer stay in step, from e0 with
    // Issuer 0 to e13 with Issuer 13.
    for (int i = 0; i < 14; ++i)
        entries.append(QStringLiteral(R"({"id":"e%1","issuer":"Issuer %1","accountName":"a@example.com","secret":"JBSWY3DPEHPK3PXP"})").arg(i));
    return {{QStringLiteral("totp_accounts_v1"), QLatin1Char('[') + entries.join(u',') + u']'}};
}

class MainShellTest : public ::testing::Test {
protected:
    MainShellTest()
    {
        // A window must be active for its widgets to hold the keyboard focus. EXPECT is used
        // because googletest's ASSERT macros cannot stand in a constructor.
        EXPECT_TRUE(harness.activate());
        harness.start();
    }

    MainShell *showShell(int initialTab = 0)
    {
        MainShell::TabScreens screens;
        // The shell takes ownership through `screens`; `home` only points at the widget and is
        // valid as long as the shell lives.
        home = new KeyLog;
        screens[0].reset(home);
        screens[1] = std::make_unique<ActivityScreen>(*harness.context);
        screens[2] = std::make_unique<CodesScreen>(*harness.context);
        screens[3] = std::make_unique<QWidget>();
        shell = harness.show(std::make_unique<MainShell>(*harness.context, std::move(screens), initialTab));
        home->setFocus();
        QCoreApplication::processEvents();
        return shell;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Falls back to the window when nothing has the focus, as a null target would fail the
        // test.
        QTest::keyPress(QApplication::focusWidget() ? QApplication::focusWidget() : &harness.window, key, modifiers);
        QCoreApplication::processEvents();
    }

    // Locks the app as leaving it for a minute does.
    void lock()
    {
        AppLock &appLock = harness.services->appLock();
        test::runTask(appLock.setPin(QStringLiteral("246810")));
        appLock.onBackground();
        // Moves the fake clock, so the minute takes no real time. It has to pass between the two
        // calls, because the lock goes by the time spent in the background.
        harness.clock.advance(60'000);
        appLock.onForeground();
        ASSERT_TRUE(appLock.locked());
    }

    // The codes are handed over at construction so that they are already stored when the
    // constructor body starts the services.
    test::ScreenHarness harness{true, manyCodes()};
    MainShell *shell = nullptr;
    KeyLog *home = nullptr;
};

TEST_F(MainShellTest, OnlyCtrlWithADigitOfTheMainKeyboardSwitchesTabs)
{
    showShell();
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The tab expected after the key. The refused keys come first, while tab 0 is current, so
        // for them 0 means that nothing moved.
        int tab;
    } cases[] = {
        {"Ctrl+Shift+3", Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"Ctrl+Alt+3", Qt::Key_3, Qt::ControlModifier | Qt::AltModifier, 0},
        {"Ctrl+5", Qt::Key_5, Qt::ControlModifier, 0},
        {"Ctrl with the keypad's 3", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, 0},
        {"3 alone", Qt::Key_3, Qt::NoModifier, 0},
        {"Ctrl+3", Qt::Key_3, Qt::ControlModifier, 2},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, 1},
        {"Ctrl+4", Qt::Key_4, Qt::ControlModifier, 3},
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Switching away hides `home` and takes its focus, so it is given back before the next
        // key.
        home->setFocus();
        press(c.key, c.modifiers);
        EXPECT_EQ(shell->currentTab(), c.tab);
        EXPECT_TRUE(shell->tabScreen(c.tab)->isVisible());
    }
    // The keys the shell did not take went on to the focused screen; those it took did not.
    for (const auto &c : cases)
        EXPECT_EQ(home->keys.contains(QKeyCombination(c.modifiers, c.key)), c.tab == 0 && c.key != Qt::Key_1) << c.name;
}

TEST_F(MainShellTest, TabKeysDoNothingWhileSomethingCoversTheShell)
{
    showShell();
    auto page = std::make_unique<KeyLog>();
    // Taken before the navigator becomes the owner, and not to be used after the pop below.
    KeyLog *above = page.get();
    harness.navigator->push(std::unique_ptr<QWidget>(std::move(page)));
    QCoreApplication::processEvents();
    above->setFocus();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), 0);
    EXPECT_TRUE(above->keys.contains(QKeyCombination(Qt::ControlModifier, Qt::Key_2)));   // it reached the screen
    harness.navigator->pop();
    QCoreApplication::processEvents();

    // The sheet is closed through the navigator, like the page before it. Each cover is removed
    // before the next, so each is tested alone.
    showAppSheet(shell, std::make_unique<QLineEdit>());
    QCoreApplication::processEvents();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), 0);
    harness.navigator->pop();
    QCoreApplication::processEvents();

    lock();
    QCoreApplication::processEvents();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), 0);

    // The right PIN lifts the lock, the last of the three covers.
    test::runTask(harness.services->appLock().checkPin(QStringLiteral("246810")));
    QCoreApplication::processEvents();
    home->setFocus();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), 1);   // uncovered, the shell takes it again
}

TEST_F(MainShellTest, AHeldKeySwitchesOnce)
{
    showShell();
    press(Qt::Key_4, Qt::ControlModifier);
    ASSERT_EQ(shell->currentTab(), 3);
    // Leaves tab 3 by mouse, so that a repeat wrongly acted on would be seen as a jump from 1 back
    // to 3.
    click(shell->tabRow(1));
    ASSERT_EQ(shell->currentTab(), 1);

    // The last argument marks the event as an auto-repeat. It is built by hand because
    // QTest::keyPress sends a first press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier, QStringLiteral("4"), true);
    QApplication::sendEvent(harness.window.focusWidget() ? harness.window.focusWidget() : &harness.window, &repeat);
    EXPECT_EQ(shell->currentTab(), 1);
}

TEST_F(MainShellTest, TabsAreBuiltOnceAndKeepTheirStateAcrossSwitches)
{
    showShell(2);
    QWidget *codes = shell->tabScreen(2);
    ASSERT_TRUE(codes->isVisible());
    QScrollBar *scroll = codes->findChild<QScrollArea *>(QStringLiteral("codesList"))->verticalScrollBar();
    // A scroll bar limits values to its maximum, so the list must be long enough for 100 to be
    // reachable before that position can be tested.
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    home->setText(QStringLiteral("typed"));

    click(shell->tabRow(0));
    EXPECT_FALSE(codes->isVisible());
    EXPECT_EQ(shell->tabRow(0)->isSelected(), true);
    EXPECT_EQ(shell->tabRow(2)->isSelected(), false);
    click(shell->tabRow(2));

    // The same pointer as before means that the tab was hidden and shown again, not rebuilt.
    EXPECT_EQ(shell->tabScreen(2), codes);
    EXPECT_TRUE(codes->isVisible());
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_EQ(home->text(), QStringLiteral("typed"));
}

TEST_F(MainShellTest, TheSideBarShowsEachTabsKeyAfterSixHundredMilliseconds)
{
    showShell();
    ShellTabRow *codes = shell->tabRow(2);
    // The row is 147 wide, within the 172 to the left of the tab's screen.
    EXPECT_EQ(codes->width(), 172 - 12 - 13);
    EXPECT_EQ(shell->tabScreen(0)->mapTo(shell, QPoint(0, 0)).x(), 172);

    QTest::mouseMove(codes);
    // Sent by hand so that the hover does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), codes->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(codes, &enter);
    // 599 ms on the fake timers must show nothing and one more must show the tooltip, which pins
    // the delay to exactly 600.
    harness.timers.advance(599);
    EXPECT_FALSE(QToolTip::isVisible());
    harness.timers.advance(1);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Ctrl+3"));

    QStringList tooltips;
    for (int i = 0; i < MainShell::tabCount; ++i)
        tooltips.append(shell->tabRow(i)->look().tooltip);
    EXPECT_EQ(tooltips, QStringList({"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}));
}

// One row alone is marked: the focus follows a tab key to the selected row with its ring, a
// click takes it there without one, and a row hidden under the pointer forgets its hover.
TEST_F(MainShellTest, OnlyTheCurrentTabIsMarked)
{
    showShell();
    ShellTabRow *homeRow = shell->tabRow(0);
    ShellTabRow *codesRow = shell->tabRow(2);
    // The reason matters: focus given by the Tab key shows the ring, while the click further down
    // must leave no ring on any row.
    homeRow->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(homeRow->showsFocus());
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), 2);
    EXPECT_TRUE(codesRow->showsFocus());
    EXPECT_FALSE(homeRow->showsFocus());

    click(shell->tabRow(1));
    EXPECT_EQ(shell->currentTab(), 1);
    for (int i = 0; i < MainShell::tabCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shell->tabRow(i)->isSelected(), i == 1);
        EXPECT_FALSE(shell->tabRow(i)->showsFocus());
    }

    const auto pixel = [&] {
        // Reads one point near the row's left edge at half its height, mapped to window
        // coordinates because the whole window is grabbed.
        return harness.window.grab().toImage().pixelColor(homeRow->mapTo(&harness.window, QPoint(6, homeRow->height() / 2)));
    };
    // Tab 1 is current by now, so this is the home row neither selected nor hovered.
    const QColor plain = pixel();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), homeRow->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(homeRow, &enter);
    // If hovering did not change this point, the last comparison would pass without proving
    // anything.
    ASSERT_NE(pixel(), plain) << "the hover shows";
    shell->hide();   // as a screen pushed over the shell hides it, with no Leave for the row
    shell->show();
    EXPECT_EQ(pixel(), plain);
}

// The shell under the push sheet, with an organisation whose server raises a request.
TEST_F(MainShellTest, TabKeysDoNothingWhileThePushSheetIsUp)
{
    test::ScreenHarness h;
    // The fixture's own window is already active, so this second one has to take over before it
    // can receive keys.
    ASSERT_TRUE(h.activate());
    PushOverlayHost *overlay = h.stackRootLayers([] { return std::make_unique<QWidget>(); }).overlay;
    h.storeDeployment(QStringLiteral("d1"), QStringLiteral("Acme"), {7});
    h.start();
    MainShell::TabScreens screens{std::make_unique<QLineEdit>(), std::make_unique<QWidget>(),
                                  std::make_unique<QWidget>(), std::make_unique<QWidget>()};
    MainShell *covered = h.show(std::make_unique<MainShell>(*h.context, std::move(screens)));

    test::FakePushChallenges requests(h.server);
    requests.add(QStringLiteral("c1"), QStringLiteral("token-c1"),
                 {{"ttlSeconds", 60}, {"secondsRemaining", 60}, {"requester", "ana@acme.test"}});
    // Has to agree with what was set up above: the id and token of the request just added, and
    // organisation 7 of the stored deployment.
    PushEnvelope envelope;
    envelope.challengeId = QStringLiteral("c1");
    envelope.flow = QStringLiteral("push");
    envelope.orgId = 7;
    envelope.fetchToken = QStringLiteral("token-c1");
    envelope.baseUrl = h.server.baseUrl();
    test::runTask(h.services->challenges().present(envelope));
    QCoreApplication::processEvents();
    // Without the sheet up, the key below would meet an uncovered shell and the test would say
    // nothing about the sheet.
    ASSERT_TRUE(overlay->isShowing());

    // press() falls back to the fixture's window, so the key is sent here with this harness's
    // window instead.
    QTest::keyPress(QApplication::focusWidget() ? QApplication::focusWidget() : &h.window, Qt::Key_2,
                    Qt::ControlModifier);
    EXPECT_EQ(covered->currentTab(), 0);
}

} // namespace
} // namespace quillmar
