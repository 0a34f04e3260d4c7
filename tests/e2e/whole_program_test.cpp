// The whole program, end to end: the real module in the real host window, with the host's
// channels, the file key store, the loopback push endpoint and the file stores in a home of its
// own, against the fake organisation server, driven through the screens as a person would. Time
// runs on a hand-moved clock that the program and the server share.
#include "app_window.h"
#include "wns/loopback_push_runtime.h"
#include "wns/push_layer.h"

#include "app/app_state.h"
#include "app/module_entry.h"
#include "app/module_runtime.h"
#include "app/quillmar_app.h"
#include "platform/local_socket_deep_links.h"
#include "screens/approval/push_outcome_view.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_request_view.h"
#include "screens/approval/push_sheet.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/enrollment/invite_confirm_view.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/lock/lock_gate.h"
#include "screens/lock/lock_screen.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "screens/shell/main_shell.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"

#include "host/fake_push_runtime.h"
#include "host/fake_title_bar_theme.h"
#include "src/theme/manual_animation_clock.h"
#include "support/fake_clock.h"
#include "support/fake_device_endpoints.h"
#include "support/fake_org_server.h"
#include "support/fake_push_challenges.h"
#include "support/manual_timer_source.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "theme/theme_scope.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillmar {
namespace {

using Json = nlohmann::ordered_json;
using test::waitUntil;

constexpr qint64 kOrg = 7;
const QString kPin = QStringLiteral("135790");
const QString kAnswerPath = QStringLiteral("/authentication/push/respond");

class WholeProgramTest : public ::testing::Test {
protected:
    WholeProgramTest()
    {
        push.Initialize();
        server.answer(QStringLiteral("/api/v1/device/pushToken/refresh"), test::ServerAnswer{});
        server.answer(QStringLiteral("/api/v1/device/challenges/pending"),
                      test::ServerAnswer::json(200, {{"items", Json::array()}}));
        endpoints.addAccount(kOrg, {{"id", 11}, {"email", "ana@acme.test"}, {"displayName", "Ana Lima"}});
        server.answer(QStringLiteral("/api/v1/device/activity"),
                      test::ServerAnswer::json(200, {{"items",
                                                      {{{"challengeId", "earlier"},
                                                        {"status", "approved"},
                                                        {"bindingMessage", "Sign in to vpn-gw"},
                                                        {"createdAt", "2026-01-15T11:40:00Z"}}}}}));
        endpoints.addInvite(QStringLiteral("e2e-invite"),
                            {.orgId = kOrg, .email = QStringLiteral("ana@acme.test"), .orgName = QStringLiteral("Acme")});
    }

    ~WholeProgramTest() override
    {
        window.reset();
        push.Shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QuillmarApp *app() const { return qobject_cast<QuillmarApp *>(window->engine()->view().rootWidget()); }
    QWidget *top() const { return app()->navigator()->currentRoute()->page(); }
    template<typename Screen> Screen *topAs() const { return qobject_cast<Screen *>(top()); }

    // Lets the screens' animations end.
    void settle()
    {
        animations.advanceBy(1000);
        QCoreApplication::processEvents();
    }

    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible() && !widget->size().isEmpty(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    QButton *button(const QString &label, QWidget *within) const
    {
        for (QButton *candidate : within->findChildren<QButton *>()) {
            if (candidate->isVisible() && candidate->label() == label)
                return candidate;
        }
        return nullptr;
    }

    static void typePin(PinPad *pad)
    {
        ASSERT_NE(pad, nullptr);
        pad->setFocus();
        QTest::keyClicks(pad->boxes(), kPin);
        QCoreApplication::processEvents();
    }

    // Hands the link over the way a second start of the program does, from a thread of its own
    // since the hand-over waits for the running instance's answer.
    static bool handOver(const QString &link)
    {
        std::atomic<bool> done = false;
        bool taken = false;
        std::thread starting([&] {
            taken = platform::LocalSocketDeepLinks::handOverToRunningInstance({link});
            done = true;
        });
        const bool finished = waitUntil([&] { return done.load(); });
        starting.join();
        return finished && taken;
    }

    // The server raises a request and POSTs the raw notification to the program's channel, as
    // it would to the Windows push service.
    int raise(const QString &id, Json challenge, std::optional<qint64> shownNumber = std::nullopt)
    {
        requests.add(id, QStringLiteral("ft-") + id, std::move(challenge), shownNumber);
        const Json payload = {{"data",
                               {{"challenge_id", id.toStdString()},
                                {"fetch_token", ("ft-" + id).toStdString()},
                                {"org_id", kOrg},
                                {"flow", "push"},
                                {"base_url", server.baseUrl().toStdString()}}}};
        QNetworkRequest request{QUrl(channelUri)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setRawHeader("X-WNS-Type", "wns/raw");
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(payload.dump())));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    Json pending() const
    {
        return {{"ttlSeconds", 60},
                {"secondsRemaining", 60},
                {"expiresAt", clock.now().addSecs(60).toString(Qt::ISODate).toStdString()},
                {"requester", "ana@acme.test"},
                {"resource", {{"name", "vpn-gw"}, {"type", "VPN"}}}};
    }

    // Pictures the whole window in both themes into the screens' gallery.
    void shoot(const QString &name)
    {
        settle();
        for (const bool dark : {true, false}) {
            app()->themeScope().setTheme(dark ? AppTheme::dark() : AppTheme::light(), false);
            QCoreApplication::processEvents();
            const QString path = QStringLiteral(QUILLMAR_SCREENS_GALLERY_DIR "/") + name
                + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            QDir().mkpath(QStringLiteral(QUILLMAR_SCREENS_GALLERY_DIR));
            EXPECT_TRUE(app()->grab().save(path)) << path.toStdString();
        }
        app()->themeScope().setTheme(AppTheme::dark(), false);
    }

    PushSheet *sheet() const { return app()->overlayHost()->sheet(); }
    template<typename View> View *sheetView() const { return sheet() ? qobject_cast<View *>(sheet()->view()) : nullptr; }

    test::TempHome home;
    test::ManualAnimationClock animations;
    test::FakeClock clock;
    test::ManualTimerSource timers{clock};
    ModuleTime time{clock, timers};
    test::FakeOrgServer server{clock};
    test::FakeDeviceEndpoints endpoints{server};
    test::FakePushChallenges requests{server};
    test::CallLog log;
    test::FakeBootstrapper bootstrapper{log};
    test::FakePackageIdentity package;
    host::wns::PushLayer push{bootstrapper, package, std::make_shared<host::wns::LoopbackPushRuntime>()};
    test::FakeTitleBarTheme theme;
    std::unique_ptr<host::AppWindow> window;
    QNetworkAccessManager network;
    QString channelUri;
};

TEST_F(WholeProgramTest, FirstRunEnrollmentApprovalsAndTheLock)
{
    const host::ModuleLoad load = [this](const QString &) -> host::ModuleEntryFunction {
        return [this](engine::Engine &engine, const std::vector<std::string> &) { return runModule(engine, &time); };
    };
    window = std::make_unique<host::AppWindow>(host::EngineProject{}, host::AppWindowServices{push, theme, load});
    ASSERT_TRUE(window->Create(QStringLiteral("Quillmar"), {}, {680, 720}));
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && app() && app()->services().started(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar"));

    // First run: the splash leads to the PIN set-up, which has no way back, then to the welcome.
    timers.advance(120);
    settle();
    auto *setup = topAs<PinSetupScreen>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
    typePin(setup->flow()->pad());
    typePin(setup->flow()->pad());   // confirmed
    ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
    EXPECT_TRUE(app()->services().appLock().hasPin());
    EXPECT_EQ(app()->navigator()->routes().size(), 1);

    // An invite link handed to the program opens the invite, which enrolls this computer.
    const Json invite = {{"tk", "e2e-invite"}, {"o", kOrg}, {"b", server.baseUrl().toStdString()}};
    ASSERT_TRUE(handOver(QStringLiteral("quillmar://enroll?d=")
                         + QString::fromLatin1(QByteArray::fromStdString(invite.dump())
                                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
    settle();
    click(button(QStringLiteral("Enroll this device"), top()));
    ASSERT_TRUE(waitUntil([&] { return topAs<EnrolledScreen>() != nullptr; }, std::chrono::seconds(30)));
    settle();
    click(button(QStringLiteral("Go to dashboard"), top()));
    auto *shell = topAs<MainShell>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(app()->navigator()->routes().size(), 1);

    // What the server keeps of this computer: its key, and the channel to push to, which the
    // program sends once enrolled.
    const QList<Deployment> deployments = app()->services().registry().all();
    ASSERT_EQ(deployments.size(), 1);
    const QString keyId = deployments.front().apiKeyId.value_or(QString());
    const auto *member = endpoints.membership(keyId, kOrg);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(server.knowsKey(keyId));
    const QString pushAddress = QStringLiteral("/api/v1/device/pushToken/refresh");
    ASSERT_TRUE(waitUntil([&] { return server.count(pushAddress) > 0; }));
    const Json sent = server.last(pushAddress)->json();
    EXPECT_EQ(sent.value("pushTransport", std::string()), "wns");
    channelUri = QString::fromStdString(sent.value("pushToken", std::string()));
    ASSERT_TRUE(channelUri.startsWith(QStringLiteral("http://127.0.0.1:"))) << channelUri.toStdString();
    EXPECT_TRUE(endpoints.invite(QStringLiteral("e2e-invite"))->used);

    // The shell on each of its tabs, reached by its key.
    ASSERT_EQ(app()->state().addTotpFromUri(
                  QStringLiteral("otpauth://totp/GitHub:ana@acme.test?secret=JBSWY3DPEHPK3PXP&issuer=GitHub")),
              std::nullopt);
    const char *tabs[] = {"home", "activity", "codes", "settings"};
    for (int tab = 3; tab >= 0; --tab) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
        EXPECT_EQ(shell->currentTab(), tab);
        if (tab == 1) {
            ASSERT_TRUE(waitUntil([&] { return app()->services().activity().loaded(); }));
        }
        shoot(QStringLiteral("shell-") + QLatin1String(tabs[tab]));
    }

    // A sign-in request: its push opens the sheet over the shell; approving it sends a signed answer.
    EXPECT_EQ(raise(QStringLiteral("c-1"), pending()), 200);
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushRequestView>() != nullptr; }));
    settle();
    click(sheetView<PushRequestView>()->approveButton());
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushOutcomeView>() != nullptr; }));
    EXPECT_EQ(sheetView<PushOutcomeView>()->shownTitle(), QStringLiteral("Approved"));
    EXPECT_EQ(requests.status(QStringLiteral("c-1")), QStringLiteral("approved"));
    const test::ReceivedRequest *answer = server.last(kAnswerPath);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(server.answerSignatureValid(*answer));
    EXPECT_EQ(answer->json().value("approved", false), true);
    settle();
    click(sheetView<PushOutcomeView>()->button());
    ASSERT_TRUE(waitUntil([&] { return !app()->overlayHost()->isShowing(); }));

    // A minute in the background locks the program; the PIN opens it again.
    window->hide();
    QCoreApplication::processEvents();
    timers.advance(60'000);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return app()->lockGate()->lockScreen() != nullptr; }));
    EXPECT_FALSE(shell->isVisible());
    typePin(app()->lockGate()->lockScreen()->pad());
    ASSERT_TRUE(waitUntil([&] { return app()->lockGate()->lockScreen() == nullptr; }));
    EXPECT_TRUE(shell->isVisible());

    // A second request, answered by picking the number shown on the sign-in screen.
    Json numbered = pending();
    numbered["matchChoices"] = {12, 47, 83};
    EXPECT_EQ(raise(QStringLiteral("c-2"), numbered, 47), 200);
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushRequestView>() != nullptr; }));
    settle();
    auto *request = sheetView<PushRequestView>();
    EXPECT_EQ(request->approveButton(), nullptr);
    click(button(QStringLiteral("47"), request));
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushOutcomeView>() != nullptr; }));
    EXPECT_EQ(sheetView<PushOutcomeView>()->shownTitle(), QStringLiteral("Approved"));
    EXPECT_EQ(requests.status(QStringLiteral("c-2")), QStringLiteral("approved"));
    answer = server.last(kAnswerPath);
    EXPECT_TRUE(server.answerSignatureValid(*answer));
    EXPECT_EQ(answer->json().value("matchChoice", Json()), Json(47));
    EXPECT_EQ(server.count(kAnswerPath), 2);
    EXPECT_EQ(server.lastRejection(), QString());
}

} // namespace
} // namespace quillmar
