// The whole program started on a protected store that an earlier run left damaged.
#include "whole_program.h"

#include "platform/file_protected_storage.h"
#include "platform/user_paths.h"
#include "screens/onboarding/store_notice_screen.h"

#include "support/store_damage.h"

namespace quillmar {
namespace {

using test::waitUntil;

// Adds nothing to the shared fixture; it only gives these tests a suite name.
class DamagedStoreTest : public test::WholeProgram {};

// Damages a store on disk, starts the program on it, and follows the notice through to a new PIN.
// The folder's state before the start is the measure for both later checks: nothing changes while
// the notice waits, and the kept copies match byte for byte.
TEST_F(DamagedStoreTest, ThePersonIsToldAndTheDamagedFilesAreKeptWhenTheyStartFresh)
{
    // An earlier run's PIN and one-time code, then one byte of the store flipped.
    platform::FileProtectedStorage earlier;
    earlier.write(QStringLiteral("app_lock_v1"), QStringLiteral(R"({"hash":"c2FsdGVkaGFzaA==","salt":"c2FsdA=="})"));
    earlier.write(QStringLiteral("totp_accounts_v1"),
                  QStringLiteral(R"([{"id":"1","issuer":"GitHub","accountName":"ana","secret":"JBSWY3DPEHPK3PXP",)"
                                 R"("algorithm":"SHA1","digits":6,"period":30}])"));
    // The damage is picked by name. Should no name match, the store would stay whole and the wait
    // for storeProblem() below would fail.
    for (const auto &damage : test::storeDamages()) {
        if (QLatin1String(damage.name) == QLatin1String("one flipped byte"))
            damage.apply(earlier.dataPath(), earlier.keyPath());
    }
    const QString folder = platform::userDataDirectory();
    // Taken after the damage and before the program runs, so it holds the spoilt bytes.
    const auto spoilt = test::folderSnapshot(folder);

    // An ASSERT inside the lambda leaves only the lambda; the checks after run() still take place.
    EXPECT_EQ(run({}, [&] {
                  ASSERT_TRUE(waitUntil([&] {
                      return window() && window()->isVisible() && app()->services().storeProblem().has_value();
                  }));
                  timers.advance(120);
                  settle();
                  ASSERT_NE(topAs<StoreNoticeScreen>(), nullptr);
                  EXPECT_TRUE(shows(QStringLiteral("Your saved data can't be read")));
                  EXPECT_TRUE(shows(earlier.dataPath()));
                  // A long stretch of timer time shows that the notice does not go away by itself.
                  timers.advance(10'000);
                  EXPECT_NE(topAs<StoreNoticeScreen>(), nullptr) << "it waits for the person";
                  EXPECT_EQ(test::folderSnapshot(folder), spoilt) << "nothing written before the person goes on";

                  // Going on: a first run, whose PIN makes a new store beside the kept files.
                  click(named<QButton>(QStringLiteral("Start fresh")));
                  ASSERT_TRUE(waitUntil([&] { return app()->services().started(); }));   // in steps
                  timers.advance(120);
                  settle();
                  auto *setup = topAs<PinSetupScreen>();
                  ASSERT_NE(setup, nullptr);
                  EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
                  // The setup takes the PIN twice before the welcome screen comes.
                  typePin(setup->flow()->pad());
                  typePin(setup->flow()->pad());
                  ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
                  EXPECT_TRUE(app()->services().started());
              }),
              0);

    // The storage object made before the run looks at the same paths again and now finds the new
    // store.
    EXPECT_EQ(earlier.check().condition, platform::StoreCondition::readable);
    int kept = 0;
    for (const auto &[name, bytes] : test::folderSnapshot(folder)) {
        if (name.contains(QStringLiteral(".damaged-"))) {
            ++kept;
            // The part before the marker is the file's former name, its key in the snapshot:
            // "a.damaged-1" is compared with "a".
            EXPECT_EQ(bytes, spoilt.at(name.section(QStringLiteral(".damaged-"), 0, 0))) << name.toStdString();
        }
    }
    // Without this count the test would pass with no kept files, as the comparison in the loop
    // would not run.
    EXPECT_EQ(kept, 2) << "the store and its key, each as found";
}

} // namespace
} // namespace quillmar
