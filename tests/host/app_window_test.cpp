/*
 * Runs an AppWindow on the Qt event loop, with fakes for the push runtime, the title bar theme and
 * the module. The window is shown first, the module is linked on another thread, and its entry
 * function then fills the engine's view. Tests play the module's part through channels on the
 * engine's messenger, while other threads reach the window through its handle. Much of the
 * checking concerns ownership: a posted message must be released whether it is handled, refused or
 * left in the queue.
 */
#include "fake_push_runtime.h"
#include "fake_title_bar_theme.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "app_window.h"
#include "private_messages.h"
#include "push_channel.h"
#include "wns/push_layer.h"

#include "engine/method_channel.h"
#include "engine/module_loader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <thread>

using namespace quillmar::host;
using namespace quillmar::test;
using namespace quillmar::engine;

namespace {

// Member order matters. The log comes before the fakes that refer to it, and the window comes last
// so that it is destroyed first, while the push layer and theme it was given still exist.
struct AppWindowTest : ::testing::Test {
    TempHome home;
    CallLog log;
    FakeBootstrapper bootstrapper{log};
    FakePackageIdentity package;
    std::shared_ptr<FakePushRuntime> runtime = std::make_shared<FakePushRuntime>(log);
    wns::PushLayer push{bootstrapper, package, runtime};
    FakeTitleBarTheme theme;

    bool moduleLoads = true;
    int moduleExitCode = 0;
    QString loadedFrom;
    QThread *loadedOn = nullptr;
    int moduleRuns = 0;
    std::vector<std::string> moduleArguments;
    std::unique_ptr<AppWindow> window;

    AppWindowTest() { push.Initialize(); }

    // The window shown with its module running in it.
    bool create(bool launchedByPush = false)
    {
        // Waits for the engine only if the window was created. waitUntil lets the event loop run,
        // which the module needs in order to start.
        return show(launchedByPush) && waitUntil([&] { return window->engine() != nullptr; });
    }

    // The window as Create leaves it: shown, its module yet to come.
    bool show(bool launchedByPush = false)
    {
        // The loader runs off the UI thread and writes loadedFrom and loadedOn without a lock, so
        // tests read them only after the engine has appeared. The function it returns makes a
        // widget and therefore has to run on the UI thread.
        const ModuleLoad load = [this](const QString &folder) -> ModuleEntryFunction {
            if (!moduleLoads)
                throw ModuleLoadError("cannot load the module: not there");
            loadedFrom = folder;
            loadedOn = QThread::currentThread();
            return [this](Engine &engine, const std::vector<std::string> &arguments) {
                ++moduleRuns;
                moduleArguments = arguments;
                engine.view().setRootWidget(std::make_unique<QLabel>(QStringLiteral("module")));
                return moduleExitCode;
            };
        };
        // On a repeated call the new window is constructed before the assignment destroys the old
        // one, so both exist for a moment.
        window = std::make_unique<AppWindow>(EngineProject{QStringLiteral("/opt/quillmar/data"), {"--flag", "link"}},
                                             AppWindowServices{push, theme, load, 0xFFF2F4F8});
        // Has to come before Create, which already shows the window and so must know whether to
        // show it minimised.
        window->SetLaunchedByPush(launchedByPush);
        return window->Create(QStringLiteral("Quillmar"), QPoint(30, 40), QSize(680, 720));
    }

    // The module's end of "quillmar/wns", already "ready", collecting what "onPush" brings.
    std::unique_ptr<MethodChannel> readyModule(std::vector<QString> &payloads)
    {
        // The handler is installed before "ready" is sent, so a push delivered in answer to it
        // finds a receiver. It keeps a reference to payloads, so the caller's vector must outlive
        // the returned channel.
        auto channel = std::make_unique<MethodChannel>(window->engine()->messenger(), QStringLiteral("quillmar/wns"));
        channel->setMethodCallHandler([&payloads](const MethodCall &call, const MethodResult &result) {
            payloads.push_back(*call.arguments.getIf<QString>());
            result.success();
        });
        runTask(channel->call(QStringLiteral("ready")));
        return channel;
    }
};

TEST_F(AppWindowTest, CreateShowsTheThemesBackgroundAtOnceLinksTheModuleMeanwhileAndRunsItAfterThatFrame)
{
    // The checks up to waitUntil run without going back to the event loop, so finding no engine
    // yet does not depend on how quickly the module links.
    ASSERT_TRUE(show());
    EXPECT_TRUE(window->isVisible());   // before the module is even loaded
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xFFF2F4F8));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar"));
    EXPECT_EQ(window->minimumSize(), QSize(680, 720));
    EXPECT_EQ(window->maximumSize(), QSize(680, 720));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->pos(), QPoint(30, 40));
    EXPECT_EQ(window->engine(), nullptr);
    EXPECT_EQ(moduleRuns, 0);

    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Returning false passes the event on, so the window still paints as usual while being
            // watched.
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } background;
    window->installEventFilter(&background);
    ASSERT_TRUE(waitUntil([&] { return window->engine() != nullptr; }));
    EXPECT_TRUE(background.painted);   // its frame came first
    EXPECT_EQ(loadedFrom, QStringLiteral("/opt/quillmar/data"));
    EXPECT_NE(loadedOn, QThread::currentThread());   // linked off the UI thread while the window showed
    EXPECT_EQ(moduleRuns, 1);
    EXPECT_EQ(moduleArguments, (std::vector<std::string>{"--flag", "link"}));
    EXPECT_TRUE(window->findChild<QLabel *>());
    EXPECT_EQ(window->engine()->registrar().registeredNames(),
              QStringList({QStringLiteral("deep_links"), QStringLiteral("hello_signing_keys"),
                           QStringLiteral("cloud_messaging"), QStringLiteral("protected_storage"),
                           QStringLiteral("user_verification"), QStringLiteral("url_launcher")}));
}

TEST_F(AppWindowTest, CreatingTheWindowAgainReplacesItsEngineAndPushesStillArrive)
{
    ASSERT_TRUE(create());
    ASSERT_TRUE(window->Create(QStringLiteral("Quillmar"), QPoint(30, 40), QSize(680, 720)));
    // Waits for the run count instead of for an engine, because a count of 2 cannot be mistaken
    // for the first module.
    ASSERT_TRUE(waitUntil([&] { return moduleRuns == 2; }));

    std::vector<QString> payloads;
    // The channel is held in a variable although it is not used again: its handler has to stay
    // alive to receive the push.
    const auto module = readyModule(payloads);
    runtime->receive("after");
    ASSERT_TRUE(waitUntil([&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads, std::vector<QString>{QStringLiteral("after")});
}

TEST_F(AppWindowTest, APushStartShowsMinimisedWithoutTakingTheFocus)
{
    ASSERT_TRUE(create(true));
    // The offscreen platform activates every window it shows, so only the state can be seen here.
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_TRUE(window->isMinimized());

    std::vector<QString> payloads;
    const auto module = readyModule(payloads);
    runTask(module->call(QStringLiteral("bringToFront")));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppWindowTest, AModuleThatCannotStartEndsTheEventLoopWithOneAndSaysWhy)
{
    // In the first pass the loader throws, so the exit code is never reached. In the second the
    // module loads and its entry function returns 1.
    for (const bool loads : {false, true}) {
        SCOPED_TRACE(loads ? "entry routine fails" : "library missing");
        moduleLoads = loads;
        moduleExitCode = 1;
        ::testing::internal::CaptureStderr();
        // Uses show() because create() would wait for an engine, and the event loop that ends with
        // the failure is run by the test itself.
        ASSERT_TRUE(show());
        EXPECT_TRUE(window->isVisible());
        // Its exit code of 99 differs from the expected 1, so a module that hangs shows up as a
        // wrong result instead of blocking the run.
        QTimer patience;   // a module that never ends the program
        patience.setSingleShot(true);
        QObject::connect(&patience, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        patience.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 1);   // as the program runs its event loop
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(loads ? "Quillmar: the module failed to start\n"
                                     : "Quillmar: cannot load the module: not there\n"),
                  std::string::npos)
            << message;
    }
}

TEST_F(AppWindowTest, TheTitleBarFollowsTheSystemSettingWhenItCanBeRead)
{
    // The setting says whether the system is light, while the title bar is told whether to be
    // dark, so true is applied as false. An unreadable setting applies nothing.
    const struct {
        const char *name;
        std::optional<bool> light;
        std::vector<bool> applied;
    } cases[] = {
        {"light", true, {false}},
        {"dark", false, {true}},
        {"unreadable", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake collects calls across windows, so the list is emptied to count only those of
        // the window about to be made.
        theme.applied.clear();
        theme.light = c.light;
        ASSERT_TRUE(create());
        std::vector<bool> applied;
        for (const auto &[id, dark] : theme.applied) {
            EXPECT_EQ(id, window->winId());
            applied.push_back(dark);
        }
        EXPECT_EQ(applied, c.applied);
    }

    theme.light = false;   // the user switched while the program runs
    QEvent change(QEvent::ThemeChange);
    // sendEvent delivers before it returns, so the result can be checked without running the event
    // loop.
    QCoreApplication::sendEvent(window.get(), &change);
    ASSERT_FALSE(theme.applied.empty());
    EXPECT_EQ(theme.applied.back().second, true);

    // A setting read in the background arrives after the window was made.
    theme.light = true;
    ASSERT_TRUE(theme.changed);
    theme.changed();
    EXPECT_EQ(theme.applied.back().second, false);
    const std::size_t appliedBefore = theme.applied.size();
    window.reset();
    theme.changed();   // the window that went no longer listens
    EXPECT_EQ(theme.applied.size(), appliedBefore);
}

TEST_F(AppWindowTest, EachPrivateMessageIsHandledOnTheUiThreadAndFreed)
{
    ASSERT_TRUE(create());
    std::vector<QString> payloads;
    const auto module = readyModule(payloads);
    // Stays empty until the reply arrives, which lets the wait below tell a missing answer from a
    // failed one.
    std::optional<MethodResponse> channel;
    module->invokeMethod(QStringLiteral("createChannel"),
                         EncodableMap{{QStringLiteral("remoteId"), QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f")}},
                         [&](MethodResponse response) { channel = std::move(response); });
    // The request must have reached the runtime before the thread completes it by its index, 0.
    ASSERT_TRUE(waitUntil([&] { return runtime->channelRequests() == 1; }));

    QThread *ranOn = nullptr;
    // The token is moved into the posted function, leaving the weak pointer as the only trace
    // here. It expires exactly when that function is destroyed, which shows that the message was
    // freed.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = token;
    // The handle is fetched on the UI thread before the other thread starts. Because join blocks
    // the UI thread, nothing posted can run until waitUntil processes events.
    std::thread([&, handle = window->handle(), token = std::move(token)]() mutable {
        EXPECT_TRUE(PostPush(*handle, "payload"));
        runtime->completeChannelRequest(0, FakeChannelOperation());
        EXPECT_TRUE(RunOnUiThread(*handle, [&ranOn, token = std::move(token)] { ranOn = QThread::currentThread(); }));
    }).join();

    ASSERT_TRUE(waitUntil([&] { return ranOn && channel && !payloads.empty(); }));
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(payloads, std::vector<QString>{QStringLiteral("payload")});
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(*channel));
    EXPECT_EQ(*std::get<MethodSuccess>(*channel).value.find(QStringLiteral("ok")), EncodableValue(true));
}

TEST_F(AppWindowTest, AMessageThatCannotBePostedIsFreedAtOnce)
{
    ASSERT_TRUE(create());
    // The test keeps its own copy of the handle and uses it after the window is destroyed, when
    // posting has to report false.
    const auto handle = window->handle();
    window.reset();

    bool ran = false;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = token;
    EXPECT_FALSE(RunOnUiThread(*handle, [&ran, token = std::move(token)] { ran = true; }));
    // Checked before any events are processed: a refused function is released within the call, not
    // left for a later turn of the loop. The processEvents below then shows that nothing was
    // queued either.
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(PostPush(*handle, "lost"));
    EXPECT_FALSE(PostChannelResult(*handle, {}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(AppWindowTest, MessagesStillQueuedWhenTheWindowGoesAreFreedWithoutRunning)
{
    // Closing leaves the AppWindow object in place, while reset destroys it; the queue has to be
    // emptied both ways.
    const struct {
        const char *name;
        std::function<void(AppWindowTest &)> end;
    } cases[] = {
        {"closed by the user", [](auto &t) { t.window->close(); }},
        {"destroyed", [](auto &t) { t.window.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(create());
        bool ran = false;
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> watched = token;
        ASSERT_TRUE(RunOnUiThread(*window->handle(), [&ran, token = std::move(token)] { ran = true; }));
        // Even when called from the UI thread, RunOnUiThread queues the function instead of
        // running it at once, so there is something left to free.
        ASSERT_FALSE(watched.expired());

        c.end(*this);
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
        EXPECT_TRUE(watched.expired());
    }
}

TEST_F(AppWindowTest, ClosingTheWindowEndsTheEventLoopOnceQuitOnCloseIsSet)
{
    ASSERT_TRUE(create());
    window->SetQuitOnClose(true);
    // The zero timer fires once exec is running, so the quit that closing causes reaches a loop
    // that can end. Exit code 0 tells this from the limit's 2.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    QTimer limit;   // ends the loop only when closing failed to
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    limit.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(window->engine(), nullptr);   // the view and its engine went with the window
}

TEST_F(AppWindowTest, TheDeviceKeyChannelRepliesThroughTheWindow)
{
    ASSERT_TRUE(create());
    MethodChannel deviceKeys(window->engine()->messenger(), QStringLiteral("quillmar/device_keys"));
    const auto response = runTask(
        deviceKeys.call(QStringLiteral("delete"), EncodableMap{{QStringLiteral("alias"), QStringLiteral("quillmar.api.none")}}));
    // Answered on a worker thread and replied through the window's private message.
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(response));
    // Only the type is checked, so the test does not depend on what deleting an alias without a
    // key reports.
    EXPECT_TRUE(std::get<MethodSuccess>(response).value.is<bool>());
}

} // namespace
