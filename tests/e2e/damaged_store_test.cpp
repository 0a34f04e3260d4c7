// The whole program started on a protected store that an earlier run left damaged: the real
// module in the real host window, with the host's push layer and the file stores in a home of
// its own. Time runs on a hand-moved clock.
#include "app_window.h"
#include "wns/loopback_push_runtime.h"
#include "wns/push_layer.h"

#include "app/module_entry.h"
#include "app/module_runtime.h"
#include "app/quillmar_app.h"
#include "platform/file_protected_storage.h"
#include "platform/user_paths.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/store_notice_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include "host/fake_push_runtime.h"
#include "host/fake_title_bar_theme.h"
#include "src/theme/manual_animation_clock.h"
#include "support/fake_clock.h"
#include "support/manual_timer_source.h"
#include "support/run_task.h"
#include "support/store_damage.h"
#include "support/temp_home.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::waitUntil;

const QString kPin = QStringLiteral("135790");

class DamagedStoreTest : public ::testing::Test {
protected:
    DamagedStoreTest() { push.Initialize(); }

    ~DamagedStoreTest() override
    {
        window.reset();
        push.Shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startProgram()
    {
        const host::ModuleLoad load = [this](const QString &) -> host::ModuleEntryFunction {
            return [this](engine::Engine &engine, const std::vector<std::string> &) { return runModule(engine, &time); };
        };
        window = std::make_unique<host::AppWindow>(host::EngineProject{}, host::AppWindowServices{push, theme, load});
        ASSERT_TRUE(window->Create(QStringLiteral("Quillmar"), {}, {680, 720}));
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && app() && app()->navigator(); }));
    }

    QuillmarApp *app() const { return qobject_cast<QuillmarApp *>(window->engine()->view().rootWidget()); }
    QWidget *top() const { return app()->navigator()->currentRoute()->page(); }
    template<typename Screen> Screen *topAs() const { return qobject_cast<Screen *>(top()); }

    // The splash's next check, and the screens' animations to their end.
    void settle()
    {
        timers.advance(120);
        animations.advanceBy(1000);
        QCoreApplication::processEvents();
    }

    QStringList shownTexts() const
    {
        QStringList shown;
        for (StyledText *text : top()->findChildren<StyledText *>()) {
            if (text->isVisible())
                shown.append(text->text());
        }
        return shown;
    }

    void press(const QString &label)
    {
        QButton *found = nullptr;
        for (QButton *candidate : top()->findChildren<QButton *>())
            found = candidate->isVisible() && candidate->label() == label ? candidate : found;
        ASSERT_NE(found, nullptr) << label.toStdString();
        QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
        QCoreApplication::processEvents();
    }

    static void typePin(PinPad *pad)
    {
        ASSERT_NE(pad, nullptr);
        pad->setFocus();
        QTest::keyClicks(pad->boxes(), kPin);
        QCoreApplication::processEvents();
    }

    test::TempHome home;
    test::ManualAnimationClock animations;
    test::FakeClock clock;
    test::ManualTimerSource timers{clock};
    ModuleTime time{clock, timers};
    test::CallLog log;
    test::FakeBootstrapper bootstrapper{log};
    test::FakePackageIdentity package;
    host::wns::PushLayer push{bootstrapper, package, std::make_shared<host::wns::LoopbackPushRuntime>()};
    test::FakeTitleBarTheme theme;
    std::unique_ptr<host::AppWindow> window;
};

TEST_F(DamagedStoreTest, ThePersonIsToldAndTheDamagedFilesAreKeptWhenTheyStartFresh)
{
    // An earlier run's PIN and one-time code, then one byte of the store flipped.
    platform::FileProtectedStorage earlier;
    earlier.write(QStringLiteral("app_lock_v1"), QStringLiteral(R"({"hash":"c2FsdGVkaGFzaA==","salt":"c2FsdA=="})"));
    earlier.write(QStringLiteral("totp_accounts_v1"),
                  QStringLiteral(R"([{"id":"1","issuer":"GitHub","accountName":"ana","secret":"JBSWY3DPEHPK3PXP",)"
                                 R"("algorithm":"SHA1","digits":6,"period":30}])"));
    for (const auto &damage : test::storeDamages()) {
        if (QLatin1String(damage.name) == QLatin1String("one flipped byte"))
            damage.apply(earlier.dataPath(), earlier.keyPath());
    }
    const QString folder = platform::userDataDirectory();
    const auto spoilt = test::folderSnapshot(folder);

    startProgram();
    ASSERT_TRUE(waitUntil([&] { return app()->services().storeProblem().has_value(); }));
    settle();
    ASSERT_NE(topAs<StoreNoticeScreen>(), nullptr);
    const QStringList shown = shownTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Your saved data can't be read"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(earlier.dataPath()));
    timers.advance(10'000);
    EXPECT_NE(topAs<StoreNoticeScreen>(), nullptr) << "it waits for the person";
    EXPECT_EQ(test::folderSnapshot(folder), spoilt) << "nothing written before the person goes on";

    // Going on: a first run, whose PIN makes a new store beside the kept files.
    press(QStringLiteral("Start fresh"));
    settle();
    auto *setup = topAs<PinSetupScreen>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
    typePin(setup->flow()->pad());
    typePin(setup->flow()->pad());
    ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
    EXPECT_TRUE(app()->services().started());

    EXPECT_EQ(earlier.check().condition, platform::StoreCondition::readable);
    int kept = 0;
    for (const auto &[name, bytes] : test::folderSnapshot(folder)) {
        if (name.contains(QStringLiteral(".damaged-"))) {
            ++kept;
            EXPECT_EQ(bytes, spoilt.at(name.section(QStringLiteral(".damaged-"), 0, 0))) << name.toStdString();
        }
    }
    EXPECT_EQ(kept, 2) << "the store and its key, each as found";
}

} // namespace
} // namespace quillmar
