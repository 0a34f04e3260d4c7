/*
 * Drives the root view on fake platform services and checks how its layers, start, link routing,
 * locking and themes work together. The fixture's helpers build on one another: constructed()
 * makes the root, shown() sizes and shows it, make() waits for the lock gate, and started() calls
 * start() and waits for the services. Tests then change the fakes (links, lifecycle, clock,
 * timers, prefs), let the event loop run, and look at the navigator, the lock gate or the message
 * bar. The fakes outlive the root, so tests with several cases drop it and clear what must not
 * carry over.
 */
#include "app/quillmar_app.h"

#include "app/app_state.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_sheet.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/lock/lock_gate.h"
#include "screens/onboarding/splash_screen.h"
#include "theme/app_fonts.h"
#include "theme/theme_scope.h"
#include "widgets/message_layer.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include "support/fake_app_platform.h"
#include "support/fake_org_server.h"
#include "support/fake_protected_storage.h"
#include "src/theme/manual_animation_clock.h"
#include "support/run_task.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace quillmar {
namespace {

using platform::AppLifecycleState;
using test::runTask;
using test::waitUntil;

const QString kPin = QStringLiteral("135790");
// An invite to an organisation at a server that is never asked in these tests.
const QString kInviteLink = QStringLiteral("quillmar://enroll?d=")
    + QString::fromLatin1(QByteArray(R"({"tk":"tok","o":7,"b":"https://auth.example.com"})")
                              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
const QString kSignInCallback = QStringLiteral("quillmar://signin?code=abc&state=xyz");

// The root view on fake platform services, in a window of the program's size.
class QuillmarAppTest : public ::testing::Test, protected test::FakeRootPlatform {
protected:
    // The root goes while the storage and the fakes in the base class still exist, because it was
    // built on them.
    ~QuillmarAppTest() override
    {
        app.reset();
        // The null receiver stands for all objects: deletions queued with deleteLater() run now
        // instead of during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Not shown yet.
    QuillmarApp &constructed()
    {
        // The new root is made before the assignment deletes an old one, so two would share the
        // fakes for a moment. Tests that build several roots call app.reset() first.
        app = std::make_unique<QuillmarApp>(appPlatform(storage), screenPlatform());
        return *app;
    }

    // Shown, before its first frame.
    QuillmarApp &shown()
    {
        constructed();
        app->resize(680, 720);
        app->show();
        return *app;
    }

    // Shown, with the layers that follow its first frame.
    QuillmarApp &make()
    {
        // The gate is null until the layers are built, so the wait checks the pointer before
        // asking for visibility. EXPECT is used because the fatal ASSERT macros need a function
        // that returns void, so a timeout is recorded and the helper still returns.
        shown();
        EXPECT_TRUE(waitUntil([&] { return app->lockGate() && app->lockGate()->isVisible(); }));
        QCoreApplication::processEvents();
        return *app;
    }

    QuillmarApp &started()
    {
        // start() comes only after the gate is visible. The last processEvents() lets work queued
        // by the start run before a test looks at the routes.
        make().start();
        EXPECT_TRUE(waitUntil([&] { return app->services().started(); }));
        QCoreApplication::processEvents();
        return *app;
    }

    // Setting a PIN does not lock by itself; the lock comes with a long enough absence or with a
    // new root on the same storage. A failed ASSERT here leaves this helper only, not the test
    // that called it.
    void setPin()
    {
        runTask(app->services().appLock().setPin(kPin));
        ASSERT_FALSE(app->services().appLock().locked());
    }

    // Away from the foreground for `milliseconds`, then back.
    void leaveFor(qint64 milliseconds, AppLifecycleState away = AppLifecycleState::hidden)
    {
        // The clock has to move between the two state changes, as that is the time counted as
        // away. It is a fake clock, so an hour costs no waiting.
        lifecycle.setState(away);
        clock.advance(milliseconds);
        lifecycle.setState(AppLifecycleState::resumed);
        QCoreApplication::processEvents();
    }

    // Needs the layers to be built and a route to be present; neither pointer is checked.
    QWidget *topPage() const { return app->navigator()->currentRoute()->page(); }

    // Counts pages of the class or of a subclass anywhere in the stack, not just on top. The name
    // must be the qualified one of the meta-object, such as "quillmar::InviteScreen"; without the
    // namespace it matches nothing.
    int routesOf(const char *className) const
    {
        int count = 0;
        for (const Route *route : app->navigator()->routes())
            count += route->page()->inherits(className) ? 1 : 0;
        return count;
    }

    // Declared before the root so that it is destroyed after it. Values stay when the root is
    // replaced, which is how a PIN set under one root locks the next.
    test::FakeProtectedStorage storage;
    std::unique_ptr<QuillmarApp> app;
};

// The nesting is followed from the outside in: the lock gate holds the message layer, that holds
// the overlay host, and that holds the navigator.
TEST_F(QuillmarAppTest, StacksTheLockOverThePushSheetOverTheNavigatorWhoseFirstRouteIsTheSplash)
{
    QuillmarApp &root = make();
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Quillmar Authenticator"));
    ASSERT_EQ(root.navigator()->routes().size(), 1);
    EXPECT_TRUE(qobject_cast<SplashScreen *>(topPage()));
    auto *messages = qobject_cast<MessageLayer *>(root.lockGate()->child());
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->content(), root.overlayHost());
    EXPECT_EQ(root.overlayHost()->content(), root.navigator());
    EXPECT_EQ(root.lockGate()->geometry(), QRect(0, 0, 680, 720));
    // Addresses are compared, so the page must find the root's own context and not an equal copy.
    EXPECT_EQ(&ScreenContext::of(topPage()), &root.context());
    EXPECT_TRUE(root.context().mainShellFactory());
}

// The host's window around the root view has no theme: a message drawn outside the root's
// layers would be drawn outside every theme.
TEST_F(QuillmarAppTest, AMessageIsDrawnInsideTheThemeOverTheScreensAndThePushSheetAndBeneathTheLock)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // make() cannot be used here, as it would show the root as a window of its own before it is
    // put into the host.
    constructed();
    // The layout makes the window the parent of the root while `app` still owns it. Unless `app`
    // is reset before the window is destroyed, the root would be deleted twice.
    layout->addWidget(app.get());
    window.resize(680, 720);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return app->lockGate() && app->lockGate()->isVisible(); }));
    app->start();
    ASSERT_TRUE(waitUntil([&] { return app->services().started(); }));
    setPin();

    SnackBar *bar = SnackBar::show(topPage(), QStringLiteral("Code copied to clipboard"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ThemeScope::of(bar), &app->themeScope());
    EXPECT_EQ(bar->parentWidget(), app->lockGate()->child());
    // The bar's lower edge lies 24 pixels above the bottom of the window, at y = 696.
    EXPECT_EQ(bar->mapTo(&window, QPoint(0, bar->height())).y(), 720 - 24);
    // childAt() gives the deepest widget at the point, which may be a part inside the bar, so a
    // descendant counts as well.
    QWidget *hit = app->childAt(bar->mapTo(app.get(), bar->rect().center()));
    EXPECT_TRUE(hit == bar || bar->isAncestorOf(hit));   // over the screens and the push sheet
    EXPECT_TRUE(bar->isVisible());

    leaveFor(60'000);
    ASSERT_TRUE(app->lockGate()->lockScreen());
    // A widget that is merely covered still reports isVisible() as true, so this shows that
    // locking hides the message and does not just paint over it.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(SnackBar::current(app->lockGate()->lockScreen()), bar);   // the lock's own context finds the one layer
    app.reset();   // before the window that holds it
}

// In the locked case a first root stores the PIN and is dropped; the second finds it in storage
// and comes up locked. The invite has to open in both cases, beneath the lock in the second.
TEST_F(QuillmarAppTest, TheStartLinkReachesTheRootOnceItHasSubscribedUnderTheLockWhenLocked)
{
    const struct {
        const char *name;
        bool locked;
    } cases[] = {{"first run", false}, {"locked start", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storage.values.clear();
        if (c.locked) {
            started();
            setPin();
            app.reset();
        }
        // Set only now, so that the root that merely stored the PIN does not receive the link.
        links.startLink = kInviteLink;
        started();
        ASSERT_EQ(routesOf("quillmar::InviteScreen"), 1);
        EXPECT_TRUE(qobject_cast<InviteScreen *>(topPage()));
        EXPECT_EQ(app->lockGate()->lockScreen() != nullptr, c.locked);
        if (c.locked) {
            runTask(app->services().appLock().checkPin(kPin));
            QCoreApplication::processEvents();
            EXPECT_TRUE(topPage()->isVisible());
        }
        // The splash moves on by a timer. When that fires it must change its own place in the
        // stack and neither cover the invite nor remove it.
        timers.advance(2000);   // the splash routes beneath it
        QCoreApplication::processEvents();
        EXPECT_EQ(routesOf("quillmar::InviteScreen"), 1);
        EXPECT_TRUE(qobject_cast<InviteScreen *>(topPage()));
        app.reset();
        // Otherwise the first root of the next case would be started with this link.
        links.startLink.reset();
    }
}

TEST_F(QuillmarAppTest, ALinkThatCannotBeUsedIsSaidInPlainWords)
{
    // Differs from kInviteLink only by the member "x":1, and that alone gets it refused as
    // expired.
    const QString expired = QStringLiteral("quillmar://enroll?d=")
        + QString::fromLatin1(QByteArray(R"({"tk":"tok","o":7,"b":"https://auth.example.com","x":1})")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // A case uses either startLink or later. An empty `later` means that nothing is sent after the
    // start.
    const struct {
        const char *name;
        std::optional<QString> startLink;
        QString later;
        QString said;
    } cases[] = {
        {"handed to the running program", std::nullopt, QStringLiteral("quillmar://enroll?d=x"),
         QStringLiteral("This link couldn't be read. Open the whole link from your invite again.")},
        {"an expired invite", std::nullopt, expired,
         QStringLiteral("This invite link has expired. Ask your administrator for a new one.")},
        {"the program started with it", QStringLiteral("quillmar://enroll"), QString(),
         QStringLiteral("This link couldn't be read. Open the whole link from your invite again.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning nullopt also clears the link of the case before.
        links.startLink = c.startLink;
        started();
        if (!c.later.isEmpty())
            links.send(c.later);
        QCoreApplication::processEvents();
        const SnackBar *bar = SnackBar::current(topPage());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), c.said);
        // A refused link gives a message only; no invite screen is opened for it.
        EXPECT_EQ(routesOf("quillmar::InviteScreen"), 0);
        app.reset();
    }
}

// The route is pushed at once and not held back until the unlocking. The lock only keeps the page
// from being visible, so checkPin() uncovers a screen that is already there.
TEST_F(QuillmarAppTest, AnInviteWhileLockedLiesUnderTheLockAndIsOnTopOnceUnlocked)
{
    started();
    setPin();
    leaveFor(60'000);
    ASSERT_TRUE(app->lockGate()->lockScreen());

    links.send(kInviteLink);
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<InviteScreen *>(topPage()));
    EXPECT_TRUE(app->lockGate()->lockScreen());
    EXPECT_FALSE(topPage()->isVisible());

    runTask(app->services().appLock().checkPin(kPin));
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->lockGate()->lockScreen());
    EXPECT_TRUE(qobject_cast<InviteScreen *>(topPage()));
    EXPECT_TRUE(topPage()->isVisible());
}

TEST_F(QuillmarAppTest, LinksAreRoutedOnlyOnceTheStartHasFinished)
{
    make();
    links.send(kInviteLink);   // before the start: nobody listens yet
    QCoreApplication::processEvents();
    EXPECT_EQ(routesOf("quillmar::InviteScreen"), 0);

    app->start();
    ASSERT_TRUE(waitUntil([&] { return app->services().started(); }));
    // The count of one, not two, shows that the link sent before the start was dropped and not
    // kept for later.
    links.send(kInviteLink);
    QCoreApplication::processEvents();
    EXPECT_EQ(routesOf("quillmar::InviteScreen"), 1);
}

// The second callback must not push another screen, as that would cover the one that is already
// signing in.
TEST_F(QuillmarAppTest, ASignInCallbackOpensTheBrowserSignInOnlyWhenNoneIsOpen)
{
    started();
    links.send(kSignInCallback);
    QCoreApplication::processEvents();
    ASSERT_EQ(routesOf("quillmar::OrgSignInScreen"), 1);
    EXPECT_TRUE(qobject_cast<OrgSignInScreen *>(topPage()));

    links.send(kSignInCallback);   // the open screen takes this one
    QCoreApplication::processEvents();
    EXPECT_EQ(routesOf("quillmar::OrgSignInScreen"), 1);
}

TEST_F(QuillmarAppTest, ASignInCallbackFromBeforeTheSubscriptionsOpensTheScreenRightAfterThem)
{
    links.startLink = kSignInCallback;
    make();
    EXPECT_EQ(routesOf("quillmar::OrgSignInScreen"), 0);
    app->start();
    // Waits for the route itself and not for services().started(), because the screen opens only
    // after the subscriptions are in place.
    ASSERT_TRUE(waitUntil([&] { return routesOf("quillmar::OrgSignInScreen") == 1; }));
    EXPECT_TRUE(qobject_cast<OrgSignInScreen *>(topPage()));
}

// The limit is inclusive: 59'000 ms leaves the app open and 60'000 ms locks it. Only the hidden
// state counts as away here; 3'600'000 ms in the inactive state does not lock.
TEST_F(QuillmarAppTest, OnlyAMinuteOrMoreInTheBackgroundLocks)
{
    const struct {
        const char *name;
        AppLifecycleState away;
        qint64 milliseconds;
        bool locks;
    } cases[] = {
        {"59 s hidden", AppLifecycleState::hidden, 59'000, false},
        {"60 s hidden", AppLifecycleState::hidden, 60'000, true},
        {"an hour without the focus", AppLifecycleState::inactive, 3'600'000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        started();
        setPin();
        leaveFor(c.milliseconds, c.away);
        EXPECT_EQ(app->services().appLock().locked(), c.locks);
        EXPECT_EQ(app->lockGate()->lockScreen() != nullptr, c.locks);
        app.reset();
        // A PIN left in storage would make the next root start locked.
        storage.values.clear();
    }
}

TEST_F(QuillmarAppTest, AThemeChangeSwitchesTheWholeWindowHalfWayThroughTwoHundredMilliseconds)
{
    // Replaces real animation time, so the moment of the switch can be checked to the millisecond.
    test::ManualAnimationClock animations;
    started();
    QWidget *page = topPage();
    ASSERT_TRUE(AppColorsX::c(page).isDark());

    app->state().setThemeMode(AppThemeMode::light);
    // 99 ms is just short of the middle of the 200 ms change and still dark; 2 ms more make 101,
    // just past it, and light. The colours switch in one step there.
    animations.advanceBy(99);
    EXPECT_TRUE(AppColorsX::c(page).isDark());
    animations.advanceBy(2);
    EXPECT_FALSE(AppColorsX::c(page).isDark());
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(0xFFF2F4F8));
    // The tooltip palette belongs to the whole application and not to the widget tree, so it has
    // to be switched as well as the pages' palettes.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFFFFFFFF));   // tooltips too: raised
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), QColor(0xFF10131A));
    // Brings the total to 301 ms, past the end of the change, before the lock screen is made.
    animations.advanceBy(200);

    // Every layer follows: a lock screen made now is light too.
    setPin();
    leaveFor(60'000);
    ASSERT_TRUE(app->lockGate()->lockScreen());
    EXPECT_FALSE(AppColorsX::c(app->lockGate()->lockScreen()).isDark());
}

TEST_F(QuillmarAppTest, TheSplashComesInTheStoredThemeAndWhatFollowsWaitsForItsFirstFrame)
{
    // Must be stored before the root is constructed, since the theme is already checked before
    // anything is shown.
    prefs.setString(QStringLiteral("theme_mode_v1"), QStringLiteral("light"));
    QuillmarApp &root = constructed();
    // Built once the fonts are read, before anything is shown.
    ASSERT_TRUE(waitUntil([&] { return root.lockGate() != nullptr; }));
    EXPECT_TRUE(qobject_cast<SplashScreen *>(topPage()));
    EXPECT_FALSE(root.themeScope().theme().colors().isDark());

    // Returns false so that the splash still receives its events; it only notes that a paint event
    // was on its way.
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } splash;
    topPage()->installEventFilter(&splash);
    // Empty means that the signal has not come yet; false would mean that it came before the
    // splash was painted.
    std::optional<bool> paintedFirst;
    QObject::connect(&root, &QuillmarApp::firstFrameShown, &root, [&] { paintedFirst = splash.painted; });
    root.resize(680, 720);
    root.show();
    ASSERT_TRUE(waitUntil([&] { return paintedFirst.has_value(); }));
    EXPECT_TRUE(*paintedFirst);
}

// Whether the fonts were read before the root is made, as the module's preparation does.
class SplashFirstFrameTest : public QuillmarAppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SplashFirstFrameTest, TheSplashsFirstFrameHoldsAllOfIt)
{
    if (GetParam())
        AppFonts::ensureLoaded();
    // Keeps the region of the first paint event only. It watches the whole application because the
    // splash may not exist yet when the filter is installed.
    struct FirstSplashPaint : QObject {
        QWidget *splash = nullptr;
        std::optional<QRegion> region;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !region && watched->inherits("quillmar::SplashScreen")) {
                splash = static_cast<QWidget *>(watched);
                region = static_cast<QPaintEvent *>(event)->region();
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    shown();
    // With the fonts in, the layers are built as the root is made, before it shows.
    if (GetParam()) {
        EXPECT_TRUE(app->lockGate());
    }
    ASSERT_TRUE(waitUntil([&] { return watch.region.has_value(); }));
    qApp->removeEventFilter(&watch);
    // What the first paint did not cover. Anything left would show up as a gap in the first
    // picture of the splash.
    const QRegion left = QRegion(watch.splash->rect()) - *watch.region;
    EXPECT_TRUE(left.isEmpty()) << "unpainted: " << left.rectCount() << " rects within (" << left.boundingRect().x() << ", "
                                << left.boundingRect().y() << ") " << left.boundingRect().width() << " x "
                                << left.boundingRect().height();
}

// Bool() gives false and then true; the function turns them into readable test names in place of 0
// and 1.
INSTANTIATE_TEST_SUITE_P(Fonts, SplashFirstFrameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "ReadBefore" : "ReadByTheRoot";
                         });

// The signal comes from within showMinimized(), before the event loop runs, since a minimised
// window may never be painted. The layers may still take a while, so they are waited for.
TEST_F(QuillmarAppTest, AWindowShownMinimisedStartsAtOnce)
{
    constructed();
    QSignalSpy firstFrame(app.get(), &QuillmarApp::firstFrameShown);
    app->showMinimized();
    EXPECT_EQ(firstFrame.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return app->lockGate() != nullptr; }));
}

// A root of zero size gets no paint event, so only the time limit can end the wait. After one
// round of events nothing has come yet, and four times firstFrameWaitMs leaves room for a slow
// machine.
TEST_F(QuillmarAppTest, AWindowShownButNeverDrawnStartsAfterAShortWait)
{
    QWidget window;
    window.resize(680, 720);
    constructed().setParent(&window);
    app->setGeometry(0, 0, 0, 0);   // shown, but with nothing of it to draw
    QSignalSpy firstFrame(app.get(), &QuillmarApp::firstFrameShown);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(firstFrame.size(), 0);
    EXPECT_TRUE(firstFrame.wait(QuillmarApp::firstFrameWaitMs * 4));
    EXPECT_TRUE(app->lockGate());
    app.reset();   // before the window that holds it
}

TEST_F(QuillmarAppTest, LinksRoutedBeforeAnyFrameFindTheLayersBuilt)
{
    // A start minimised by a push draws nothing until the window is opened.
    constructed();
    // The root is never shown in this test, so the layers cannot depend on a paint; the link needs
    // a navigator to be pushed onto.
    app->start();
    ASSERT_TRUE(waitUntil([&] { return app->services().started(); }));
    ASSERT_TRUE(app->navigator());
    links.send(kInviteLink);
    QCoreApplication::processEvents();
    EXPECT_EQ(routesOf("quillmar::InviteScreen"), 1);
}

TEST_F(QuillmarAppTest, SystemFollowsTheDesktopsSchemeAndItsChanges)
{
    test::ManualAnimationClock animations;
    // The application palette is global. It is put back at the end so that the tests after this
    // one see the desktop's own.
    const QPalette desktop = QGuiApplication::palette();
    QPalette dark = desktop;
    // The two palettes differ only in Window and WindowText, so the choice between dark and light
    // rests on these.
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    QPalette light = desktop;
    light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    light.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));

    QApplication::setPalette(light);
    prefs.setString(QStringLiteral("theme_mode_v1"), QStringLiteral("system"));
    make();
    EXPECT_FALSE(app->themeScope().theme().colors().isDark());   // the first frame is already right

    QApplication::setPalette(dark);
    EXPECT_EQ(app->themeScope().theme().colors().isDark(), false);   // animated: not at once
    // Two steps make 300 ms, the first past the middle of the 200 ms change and the second past
    // its end.
    animations.advanceBy(150);
    animations.advanceBy(150);
    EXPECT_TRUE(app->themeScope().theme().colors().isDark());

    app->state().setThemeMode(AppThemeMode::light);   // a chosen theme no longer follows
    animations.advanceBy(250);
    QApplication::setPalette(dark);
    animations.advanceBy(250);
    EXPECT_FALSE(app->themeScope().theme().colors().isDark());
    QApplication::setPalette(desktop);
}

} // namespace
} // namespace quillmar
