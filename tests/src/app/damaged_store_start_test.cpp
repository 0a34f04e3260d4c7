// The root view started on a protected store in a folder of its own, found spoilt on disk.
#include "app/app_state.h"
#include "app/quillmar_app.h"
#include "platform/file_protected_storage.h"
#include "screens/lock/lock_gate.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/store_notice_screen.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"

#include "support/fake_app_platform.h"
#include "support/run_task.h"
#include "support/store_damage.h"
#include "support/temp_home.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using platform::StoreCondition;
using test::waitUntil;

const QString kLock = QStringLiteral(R"({"hash":"c2FsdGVkaGFzaA==","salt":"c2FsdA==","setupPrompted":true})");
const QString kCodes = QStringLiteral(R"([{"id":"1","issuer":"GitHub","accountName":"ana","secret":"JBSWY3DPEHPK3PXP",)"
                                      R"("algorithm":"SHA1","digits":6,"period":30}])");

// The root view, shown and started, on the store in `folder` and fakes for everything else.
class StartedRoot : public test::FakeRootPlatform {
public:
    explicit StartedRoot(const QString &folder) : storage(folder)
    {
        app = std::make_unique<QuillmarApp>(appPlatform(storage), screenPlatform());
        app->resize(680, 720);
        app->show();
        EXPECT_TRUE(waitUntil([&] { return app->lockGate() != nullptr; }));
        app->start();
        EXPECT_TRUE(waitUntil([&] { return app->services().storeProblem() || app->services().started(); }));
        timers.advance(120);   // the splash's next check
    }

    ~StartedRoot()
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget *top() const { return app->navigator()->currentRoute()->page(); }
    StoreNoticeScreen *notice() const { return qobject_cast<StoreNoticeScreen *>(top()); }

    void press(const QString &label)
    {
        QButton *found = nullptr;
        for (QButton *candidate : top()->findChildren<QButton *>())
            found = candidate->label() == label ? candidate : found;
        ASSERT_NE(found, nullptr) << label.toStdString();
        ASSERT_TRUE(waitUntil([found] { return found->isVisible() && !found->size().isEmpty(); }));
        QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
        // The start goes on in steps of its own, each on a pass of the event loop.
        ASSERT_TRUE(waitUntil([&] { return app->services().storeProblem() || app->services().started(); }));
        timers.advance(120);   // the fresh splash's next check
    }

    platform::FileProtectedStorage storage;
    std::unique_ptr<QuillmarApp> app;
};

class DamagedStoreStartTest : public ::testing::Test {
protected:
    // A PIN and a one-time code, as an earlier run stored them in `where`, then `damage` done to
    // the files.
    static void storeThenSpoil(const QString &where, const test::StoreDamage &damage)
    {
        platform::FileProtectedStorage earlier(where);
        earlier.write(QStringLiteral("app_lock_v1"), kLock);
        earlier.write(QStringLiteral("totp_accounts_v1"), kCodes);
        damage.apply(earlier.dataPath(), earlier.keyPath());
    }

    const test::StoreDamage &damage(const char *name) const
    {
        for (const auto &candidate : test::storeDamages()) {
            if (QLatin1String(candidate.name) == QLatin1String(name))
                return candidate;
        }
        throw std::logic_error(name);
    }

    test::TempHome home;
    const QString folder = home.filePath(QStringLiteral("data"));
};

// Each damage started as a new installation on "Create a PIN", and the first PIN wrote a new
// store over the old one and a new key over the old key.
TEST_F(DamagedStoreStartTest, EachDamageShowsTheNoticeAndChangesNothingWhileItWaits)
{
    for (const auto &spoilt : test::storeDamages()) {
        SCOPED_TRACE(spoilt.name);
        const QString where = home.filePath(QString::fromLatin1(spoilt.name));
        storeThenSpoil(where, spoilt);
        const auto before = test::folderSnapshot(where);

        StartedRoot root(where);
        ASSERT_NE(root.notice(), nullptr);
        EXPECT_EQ(root.notice()->problem().condition, spoilt.makes);
        EXPECT_EQ(root.app->lockGate()->lockScreen(), nullptr) << "no lock over a PIN that was never read";
        root.timers.advance(10'000);
        EXPECT_NE(root.notice(), nullptr) << "it waits for the person";
        EXPECT_FALSE(root.app->services().started());
        EXPECT_EQ(test::folderSnapshot(where), before);
    }
}

TEST_F(DamagedStoreStartTest, StartingFreshKeepsTheDamagedFilesBesideTheNewStore)
{
    storeThenSpoil(folder, damage("one flipped byte"));
    const auto spoilt = test::folderSnapshot(folder);
    StartedRoot root(folder);
    ASSERT_NE(root.notice(), nullptr);

    root.press(QStringLiteral("Start fresh"));
    auto *setup = qobject_cast<PinSetupScreen *>(root.top());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
    test::runTask(root.app->services().appLock().setPin(QStringLiteral("135790")));

    // The new store beside the two kept files, each byte for byte as found.
    const auto now = test::folderSnapshot(folder);
    EXPECT_EQ(root.storage.check().condition, StoreCondition::readable);
    int kept = 0;
    for (const auto &[name, bytes] : now) {
        if (!name.contains(QStringLiteral(".damaged-")))
            continue;
        ++kept;
        EXPECT_EQ(bytes, spoilt.at(name.section(QStringLiteral(".damaged-"), 0, 0))) << name.toStdString();
    }
    EXPECT_EQ(kept, 2);
    EXPECT_NE(now.at(QStringLiteral("protected_storage.key")), spoilt.at(QStringLiteral("protected_storage.key")));
}

TEST_F(DamagedStoreStartTest, AStoreReadableAgainIsTakenUpWhereItWas)
{
    storeThenSpoil(folder, damage("store file unreadable"));
    const auto before = test::folderSnapshot(folder);
    StartedRoot root(folder);
    ASSERT_NE(root.notice(), nullptr);

    root.press(QStringLiteral("Try again"));
    ASSERT_NE(root.notice(), nullptr);
    EXPECT_EQ(test::folderSnapshot(folder), before);

    test::restoreUnreadable(root.storage.dataPath());
    root.press(QStringLiteral("Try again"));
    ASSERT_TRUE(waitUntil([&] { return root.app->services().started(); }));
    EXPECT_NE(root.app->lockGate()->lockScreen(), nullptr) << "the stored PIN locks the program";
    ASSERT_EQ(root.app->state().totpAccounts().size(), 1) << "the codes are read again";
    EXPECT_EQ(root.app->state().totpAccounts().front().issuer, QStringLiteral("GitHub"));
}

} // namespace
} // namespace quillmar
