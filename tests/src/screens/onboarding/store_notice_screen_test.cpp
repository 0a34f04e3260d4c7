/*
 * Drives a start over a store found damaged or unreadable and follows the person's way out of the
 * notice. The finding is set in the fake storage before the start, which runs on the event loop;
 * timers and animations are then moved by hand until the notice is on top. Starting again reads
 * the finding anew, so changing it between clicks changes the outcome. The storage's write count
 * and list of kept files show whether anything was touched.
 */
#include "onboarding_fixture.h"
#include "../../theme/manual_animation_clock.h"

#include "screens/onboarding/store_notice_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "widgets/info_banner.h"

namespace quillmar {
namespace {

using platform::StoreCondition;
using test::click;
using test::OnboardingTest;
using test::waitUntil;

const QString kDataFile = QStringLiteral("/home/ana/.local/share/Quillmar/protected_storage.bin");
const QString kKeyFile = QStringLiteral("/home/ana/.local/share/Quillmar/protected_storage.key");

// The splash over a store that the start finds unreadable or damaged, with the root view's way
// of starting again.
class StoreNoticeTest : public OnboardingTest {
protected:
    // Starting again runs the same background start as the first, so a retry meets whatever
    // `h.storage.found` holds by then.
    StoreNoticeTest() { h.context->setStartAgain([this] { startInBackground(); }); }

    // Null when another screen is on top, so callers assert on the result before using it. The PIN
    // and the finding must be in storage before the start looks there, and the timers move only
    // once the start has reached an end.
    StoreNoticeScreen *startOn(platform::StoreCheck found)
    {
        storePin();
        h.storage.found = std::move(found);
        showSplash();
        startInBackground();
        waitForTheStart();
        h.timers.advance(120);
        animations.advanceBy(1000);
        return topAs<StoreNoticeScreen>();
    }

    // The start goes on in steps of its own, each on a pass of the event loop.
    void waitForTheStart()
    {
        // A store problem, a finished start and a failed one all end the wait. A failing ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return h.services->storeProblem() || h.services->started() || startFailed; }));
    }

    test::ManualAnimationClock animations;
};

TEST_F(StoreNoticeTest, ADamagedStoreIsKeptAsItIsUntilThePersonStartsFresh)
{
    StoreNoticeScreen *notice = startOn({StoreCondition::damaged, {kDataFile, kKeyFile}});
    ASSERT_NE(notice, nullptr);
    const QStringList shown = texts();
    for (const QString &expected :
         {QStringLiteral("Your saved data can't be read"), kDataFile, kKeyFile, QStringLiteral("Start fresh"),
          QStringLiteral("Quit")})
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString() << " in " << shown.join('|').toStdString();
    EXPECT_TRUE(shown.join(' ').contains(QStringLiteral("keeps these files in the same folder")));
    // startOn() stored a PIN, so its absence here shows that the start did not load it.
    EXPECT_FALSE(h.services->appLock().hasPin()) << "nothing is read from a damaged store";
    h.shoot(QStringLiteral("store-notice-damaged"));

    h.timers.advance(10000);
    EXPECT_EQ(topAs<StoreNoticeScreen>(), notice) << "it waits for the person";
    EXPECT_EQ(h.storage.writes, 0);
    EXPECT_TRUE(h.storage.keptAside.isEmpty());

    click(button(QStringLiteral("Start fresh")));
    // Both files are kept aside, in the order the finding listed them.
    EXPECT_EQ(h.storage.keptAside, QStringList({kDataFile, kKeyFile}));
    ASSERT_NE(topAs<SplashScreen>(), nullptr);
    waitForTheStart();
    h.timers.advance(120);
    auto *setup = topAs<PinSetupScreen>();
    ASSERT_NE(setup, nullptr) << "a new store is a first run";
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
    EXPECT_EQ(h.navigator->routes().size(), 1);
}

TEST_F(StoreNoticeTest, AStoreThatMayNotBeReadIsLeftAloneAndTriedAgain)
{
    ASSERT_NE(startOn({StoreCondition::unreadable, {kDataFile}}), nullptr);
    const QStringList shown = texts();
    for (const QString &expected : {QStringLiteral("Quillmar can't open your saved data"), kDataFile,
                                    QStringLiteral("Try again"), QStringLiteral("Quit")})
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString() << " in " << shown.join('|').toStdString();
    EXPECT_TRUE(shown.join(' ').contains(QStringLiteral("Nothing has been changed.")));
    EXPECT_FALSE(button(QStringLiteral("Start fresh")));
    h.shoot(QStringLiteral("store-notice-unreadable"));

    // Still unreadable: the same notice again, and nothing moved or written.
    click(button(QStringLiteral("Try again")));
    h.timers.advance(120);
    ASSERT_NE(topAs<StoreNoticeScreen>(), nullptr);
    EXPECT_TRUE(h.storage.keptAside.isEmpty());
    EXPECT_EQ(h.storage.writes, 0);

    // Once it can be read, the stored PIN holds: no first-run set-up over it.
    h.storage.found = {StoreCondition::readable, {}};
    click(button(QStringLiteral("Try again")));
    waitForTheStart();
    h.timers.advance(120);
    // A first run would lead to PinSetupScreen, as it does after Start fresh.
    EXPECT_NE(topAs<WelcomeScreen>(), nullptr);
    EXPECT_TRUE(h.services->appLock().hasPin());
    EXPECT_TRUE(h.services->started());
}

TEST_F(StoreNoticeTest, FilesThatCannotBeMovedAreSaidSoAndQuitClosesTheWindow)
{
    StoreNoticeScreen *notice = startOn({StoreCondition::damaged, {kDataFile, kKeyFile}});
    ASSERT_NE(notice, nullptr);
    // Set once the notice is up, so that only the move asked for by the click fails.
    h.storage.failKeepAside = true;
    click(button(QStringLiteral("Start fresh")));
    // The same pointer as before: the notice stays and shows the failure itself, instead of being
    // replaced by a new one.
    EXPECT_EQ(topAs<StoreNoticeScreen>(), notice);
    EXPECT_TRUE(notice->moveFailure()->isVisible());
    EXPECT_FALSE(h.services->started());

    click(button(QStringLiteral("Quit")));
    EXPECT_FALSE(h.window.isVisible());
}

} // namespace
} // namespace quillmar
