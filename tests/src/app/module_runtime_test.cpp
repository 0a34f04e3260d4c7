/*
 * Runs the module's entry on a real engine and view with faked plug-ins, and checks that messaging
 * failures are only logged while a missing plug-in stops the entry. The fixture routes Qt's log
 * output into a shared list, which the tests compare with the expected lines. Plug-ins have to be
 * registered before runModule, and the view has to be shown before the program's start can
 * proceed.
 */
#include "app/module_runtime.h"

#include "app/module_entry.h"
#include "app/quillmar_app.h"

#include "engine/engine.h"

#include "support/fake_cloud_messaging.h"
#include "support/fake_deep_links.h"
#include "support/fake_hello_signing_keys.h"
#include "support/fake_protected_storage.h"
#include "support/fake_url_launcher.h"
#include "support/fake_user_verification.h"
#include "support/fake_wns_host.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::runTask;
using test::waitUntil;

// Global because a Qt message handler is a plain function with no place for context. Whoever
// compares it must clear it first.
QStringList diagnostics;

// Messages without this prefix are dropped and not passed to the previous handler, so other Qt
// warnings do not appear while these tests run.
void keepDiagnostic(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("Firebase init failed: ")))
        diagnostics.append(message);
}

class ModuleRuntimeTest : public ::testing::Test {
protected:
    // m_previousHandler is the last member, so the handler is swapped after the engine and fakes
    // are built; what they log while being built goes to the old one.
    ModuleRuntimeTest() : m_previousHandler(qInstallMessageHandler(keepDiagnostic)) { diagnostics.clear(); }
    ~ModuleRuntimeTest() override
    {
        // The module's widgets go before the engine whose channels they use, as in the window.
        delete view.rootWidget();
        // Objects given to deleteLater wait for an event loop, so they are flushed here, while the
        // engine still exists. Members are destroyed only after this body.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(m_previousHandler);
    }

    // Called by the test and not by the constructor, so that a test can leave plug-ins out. The
    // fakes held as members stay reachable for setting failures and reading calls.
    void registerPlugins()
    {
        auto &registrar = engine.registrar();
        registrar.registerPlugin<platform::DeepLinks>(QStringLiteral("deep_links"), links);
        registrar.registerPlugin<platform::HelloSigningKeys>(QStringLiteral("hello_signing_keys"),
                                                             std::make_shared<test::FakeHelloSigningKeys>());
        registrar.registerPlugin<platform::CloudMessaging>(QStringLiteral("cloud_messaging"), cloud);
        registrar.registerPlugin<platform::ProtectedStorage>(QStringLiteral("protected_storage"), storage);
        registrar.registerPlugin<platform::UserVerification>(QStringLiteral("user_verification"),
                                                             std::make_shared<test::FakeUserVerification>());
        registrar.registerPlugin<platform::UrlLauncher>(QStringLiteral("url_launcher"),
                                                        std::make_shared<test::FakeUrlLauncher>());
    }

    test::TempHome home;
    // The order matters: the engine takes the view, and the host fake takes the engine's
    // messenger, so each must exist before the next.
    engine::EngineView view;
    engine::Engine engine{view};
    test::FakeWnsHost wnsHost{engine.hostMessenger()};
    std::shared_ptr<test::FakeCloudMessaging> cloud = std::make_shared<test::FakeCloudMessaging>();
    std::shared_ptr<test::FakeDeepLinks> links = std::make_shared<test::FakeDeepLinks>();
    std::shared_ptr<test::FakeProtectedStorage> storage = std::make_shared<test::FakeProtectedStorage>();

private:
    QtMessageHandler m_previousHandler;
};

TEST_F(ModuleRuntimeTest, CloudMessagingFailuresAreWrittenOutAndTheStartGoesOn)
{
    // A null line means success: nothing logged and the handler attached.
    const struct {
        const char *name;
        bool failInitialize;
        bool failHandler;
        bool registered;
        const char *line;
    } cases[] = {
        {"set up", false, false, true, nullptr},
        {"initialising fails", true, false, true, "Firebase init failed: messaging unavailable"},
        {"the handler is refused", false, true, true, "Firebase init failed: handler refused"},
        {"no client", false, false, false, "Firebase init failed: the cloud-messaging plug-in is not registered"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.clear();
        // A new fake for each row, so a handler attached in one cannot count in the next.
        auto messaging = std::make_shared<test::FakeCloudMessaging>();
        messaging->failInitialize = c.failInitialize;
        messaging->failHandler = c.failHandler;

        runTask(ModuleRuntime::initializeCloudMessaging(c.registered ? messaging : nullptr));

        EXPECT_EQ(diagnostics, c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList());
        // The handler is set exactly when no failure is expected; a failed initialisation must not
        // go on to attach it.
        EXPECT_EQ(bool(messaging->backgroundHandler), !c.line);
    }
}

TEST_F(ModuleRuntimeTest, TheEntryShowsTheRootViewAndStartsItOnceMessagingIsSetUp)
{
    registerPlugins();
    // Messaging fails on purpose, to show that the rest of the start does not depend on it.
    cloud->failInitialize = true;

    ASSERT_EQ(runModule(engine), 0);
    auto *app = qobject_cast<QuillmarApp *>(view.rootWidget());
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->services().started());   // nothing of the start before the first frame
    view.resize(680, 720);   // as the window is
    view.show();
    ASSERT_TRUE(waitUntil([&] { return app->services().started() && app->services().push().wnsReady(); }));
    EXPECT_EQ(diagnostics, QStringList({"Firebase init failed: messaging unavailable"}));
    EXPECT_EQ(links->initialLinkRequests, 1);
    EXPECT_TRUE(wnsHost.calls.contains(QStringLiteral("createChannel")));
    // Lets the pending check finish before the fixture deletes the root view.
    ASSERT_TRUE(waitUntil([&] { return !app->services().checkingPending(); }));
}

TEST_F(ModuleRuntimeTest, AMissingPluginStopsTheEntry)
{
    // Storage alone is registered, so the entry returns 1 and leaves the view without a root
    // widget.
    engine.registrar().registerPlugin<platform::ProtectedStorage>(QStringLiteral("protected_storage"), storage);

    EXPECT_EQ(runModule(engine), 1);
    EXPECT_EQ(view.rootWidget(), nullptr);
}

} // namespace
} // namespace quillmar
