/*
 * Runs the program's start-up, RunHost, over recording fakes and checks the order of its calls,
 * its exit code and what it leaves undone. The recording fakes and the fake push runtime write
 * into one shared CallLog, so the hand-over, COM, push, the window and the event loop land in a
 * single sequence. A test sets the fields of the fakes first, then calls run() and questions the
 * log. Nothing empties the log between runs, so a second run needs a second Harness.
 */
#include "fake_push_runtime.h"

#include "start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace quillmar::host;
using namespace quillmar::test;

namespace {

class RecordingHandOver final : public LinkHandOver {
public:
    explicit RecordingHandOver(CallLog &log) : m_log(log) {}
    Outcome handOverToRunningInstance() override
    {
        m_log.add("hand over");
        return outcome;
    }
    // The answer the hand-over will give. Left alone it lets the start go on, so a test that wants
    // an early end sets it before run().
    Outcome outcome = Outcome::noOtherInstance;

private:
    CallLog &m_log;
};

class RecordingUrlScheme final : public UrlSchemeRegistrar {
public:
    explicit RecordingUrlScheme(CallLog &log) : m_log(log) {}
    void registerUrlProtocol() override
    {
        // Stored before the call is logged, so a logged registration already has its thread id.
        registeredOn = std::this_thread::get_id();
        m_log.add("register url scheme");
    }
    std::thread::id registeredOn;

private:
    CallLog &m_log;
};

class RecordingConsole final : public Console {
public:
    explicit RecordingConsole(CallLog &log) : m_log(log) {}
    void attach() override { m_log.add("attach console"); }

private:
    CallLog &m_log;
};

class RecordingCom final : public ComApartment {
public:
    explicit RecordingCom(CallLog &log) : m_log(log) {}
    void initialize() override { m_log.add("com initialize"); }
    void uninitialize() override { m_log.add("com uninitialize"); }

private:
    CallLog &m_log;
};

class RecordingWindow final : public HostWindow {
public:
    RecordingWindow(CallLog &log, bool creatable) : m_log(log), m_creatable(creatable) {}
    // Logged from the destructor, so the log shows when RunHost lets go of the window it was
    // given. The log has to outlive the window.
    ~RecordingWindow() override { m_log.add("window destroyed"); }

    void SetLaunchedByPush(bool launchedByPush) override
    {
        m_log.add(launchedByPush ? "window launched by push" : "window launched normally");
    }
    bool Create(const QString &title, QPoint origin, QSize size) override
    {
        // The arguments become part of the entry, so one string comparison checks title, place and
        // size together. The entry is added before the result is returned, so a refused creation
        // is logged as well.
        m_log.add(QStringLiteral("create \"%1\" at %2,%3 size %4x%5")
                      .arg(title)
                      .arg(origin.x())
                      .arg(origin.y())
                      .arg(size.width())
                      .arg(size.height())
                      .toStdString());
        return m_creatable;
    }
    void SetQuitOnClose(bool quitOnClose) override { m_log.add(quitOnClose ? "quit on close" : "stay on close"); }

private:
    CallLog &m_log;
    bool m_creatable;
};

// The start-up over recording fakes of its seams.
struct Harness {
    // Declared first because the fakes below keep a reference to it: it is built before them and
    // destroyed after them.
    CallLog log;
    RecordingHandOver handOver{log};
    RecordingUrlScheme urlScheme{log};
    RecordingConsole console{log};
    RecordingCom com{log};
    FakeBootstrapper bootstrapper{log};
    FakePackageIdentity package;
    std::shared_ptr<FakePushRuntime> runtime = std::make_shared<FakePushRuntime>(log);
    // Built from the three members above, so it has to stay below them: members are initialised in
    // the order of their declaration.
    wns::PushLayer push{bootstrapper, package, runtime};
    bool windowCreatable = true;
    int eventLoopExit = 0;
    EngineProject project;

    int run()
    {
        // The work area is 2560 by 1400 pixels at 144 dpi, a scale of 1.5, which makes 1706 by 933
        // whole logical units. Centring a 680 by 720 window there gives (1706 - 680) / 2 = 513 and
        // (933 - 720) / 2 = 106, the origin the tests look for in the log.
        const StartUpServices services{
            handOver,
            urlScheme,
            console,
            com,
            push,
            [] { return PrimaryWorkArea{{0, 0, 2560, 1400}, 144}; },
            [this](EngineProject given) {
                // Kept for the test to compare, since the fake window takes no project.
                project = std::move(given);
                log.add("make window");
                return std::make_unique<RecordingWindow>(log, windowCreatable);
            },
            [this] {
                log.add("event loop");
                return eventLoopExit;
            },
        };
        return RunHost(services, EngineProject{QStringLiteral("/opt/quillmar/data"), {"--flag", "quillmar://enroll"}});
    }

    bool called(const std::string &call) const
    {
        const auto calls = log.calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Both were called, the first before the second.
    bool before(const std::string &first, const std::string &second) const
    {
        // Both searches run over one copy of the calls, because iterators into two different
        // vectors cannot be compared. Each finds the first entry with its text, so a call logged
        // twice is judged by its first time.
        const auto calls = log.calls();
        const auto a = std::find(calls.begin(), calls.end(), first);
        const auto b = std::find(calls.begin(), calls.end(), second);
        return a != calls.end() && b != calls.end() && a < b;
    }
};

// With Harness as a base, the test bodies reach its members directly. GoogleTest builds a new
// fixture for each test, so each starts with an empty log and the default answers.
struct StartUpTest : ::testing::Test, Harness {};

TEST_F(StartUpTest, RunsThroughTheWholeLifeInItsFixedOrder)
{
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log.calls().front(), "hand over");   // a second start does nothing else
    // Push is ready before the window is made, which learns whether push launched the program.
    EXPECT_TRUE(before("com initialize", "bootstrap"));
    EXPECT_TRUE(before("register", "make window"));
    EXPECT_TRUE(before("make window", "window launched normally"));
    EXPECT_TRUE(before("window launched normally", "create \"Quillmar\" at 513,106 size 680x720"));
    EXPECT_TRUE(before("quit on close", "event loop"));
    // The links are registered once the window shows, away from the thread that draws it, and
    // before the program ends.
    EXPECT_TRUE(before("create \"Quillmar\" at 513,106 size 680x720", "register url scheme"));
    // An id that was never set would differ from this thread's too; the log check above is what
    // proves that the registration took place.
    EXPECT_NE(urlScheme.registeredOn, std::this_thread::get_id());
    // Push ends after the event loop, and COM only after push.
    EXPECT_TRUE(before("event loop", "remove push handler 7"));
    EXPECT_TRUE(before("remove push handler 7", "unregister"));
    EXPECT_TRUE(before("unregister", "bootstrap shutdown"));
    EXPECT_TRUE(before("bootstrap shutdown", "com uninitialize"));
    EXPECT_TRUE(before("event loop", "window destroyed"));
    EXPECT_EQ(project.dataFolder, QStringLiteral("/opt/quillmar/data"));
    EXPECT_EQ(project.entryArguments, (std::vector<std::string>{"--flag", "quillmar://enroll"}));
}

TEST_F(StartUpTest, AStartHandedToARunningInstanceEndsAtOnceWithNothingElseDone)
{
    handOver.outcome = LinkHandOver::Outcome::handedOver;
    EXPECT_EQ(run(), 0);
    // Comparing the whole log, not one entry, shows that COM, push and the window were not
    // touched.
    EXPECT_EQ(log.calls(), std::vector<std::string>{"hand over"});
}

TEST_F(StartUpTest, AnInstanceThatDoesNotAnswerIsNotJoinedByASecondOne)
{
    handOver.outcome = LinkHandOver::Outcome::unanswered;
    EXPECT_EQ(run(), 1);
    // The log is the same as after a successful hand-over; the exit code, 1 instead of 0, tells
    // the two ends apart.
    EXPECT_EQ(log.calls(), std::vector<std::string>{"hand over"});
}

TEST_F(StartUpTest, APackagedProgramRegistersNoUrlScheme)
{
    package.packaged = true;
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(called("register url scheme"));
    // Shows that the run got as far as its event loop, so the missing registration does not come
    // from an early end.
    EXPECT_TRUE(called("event loop"));
}

TEST_F(StartUpTest, AModuleThatCannotStartEndsTheProgramWithOneOncePushAndComAreShutDown)
{
    eventLoopExit = 1;   // as the window ends it when its module fails
    // The event loop's result becomes the exit code.
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(before("event loop", "bootstrap shutdown"));
    EXPECT_TRUE(before("bootstrap shutdown", "com uninitialize"));
}

TEST_F(StartUpTest, AWindowThatCannotBeCreatedEndsWithOneAndLeavesPushAndComAsTheyAre)
{
    windowCreatable = false;
    EXPECT_EQ(run(), 1);
    const auto calls = log.calls();
    // Comparing the last two entries shows that after the refused creation the window is released
    // and no further call is logged.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"create \"Quillmar\" at 513,106 size 680x720", "window destroyed"}));
    EXPECT_FALSE(called("event loop"));
    EXPECT_FALSE(called("register url scheme"));
    EXPECT_FALSE(called("unregister"));
    EXPECT_FALSE(called("bootstrap shutdown"));
    EXPECT_FALSE(called("com uninitialize"));
}

TEST_F(StartUpTest, APushActivationReachesTheWindowAndAFailedPushStartDoesNotStopTheProgram)
{
    runtime->activation = wns::kActivationKindPush;
    runtime->launchPayload = "{}";
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(called("window launched by push"));

    // A second harness with its own log, because the fixture's log already holds the calls of the
    // first run.
    Harness failing;
    failing.bootstrapper.result = wns::kStatusModuleNotFound;
    EXPECT_EQ(failing.run(), 0);
    EXPECT_EQ(failing.push.LastError(), "bootstrap_dll_missing 0x8007007E");
    EXPECT_TRUE(failing.called("event loop"));
}

} // namespace
