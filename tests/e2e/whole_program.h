#pragma once

// The whole program as main composes it: the host's start on this machine's own services (the
// hand-over to a running instance, the URL scheme, the loopback push endpoint, the title bar),
// the host window, the real module with its root view and theme scope, and its file stores in a
// home of its own, against the fake organisation server on a port of its own. Only the module's
// time is the test's: a hand-moved clock that the program and the server share. Any qFatal or
// crash ends the test program and so fails the test; a view drawn outside the theme fails it
// too (the tests' main), and so does a window of its own beside the program's.
#include "program.h"

#include "app/app_state.h"
#include "app/module_entry.h"
#include "app/module_runtime.h"
#include "app/quillmar_app.h"
#include "platform/local_socket_deep_links.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_sheet.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/enrollment/invite_confirm_view.h"
#include "screens/lock/lock_gate.h"
#include "screens/lock/lock_screen.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "screens/shell/main_shell.h"
#include "theme/theme_scope.h"
#include "widgets/emphasis_text.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/setting_row.h"
#include "widgets/snack_bar.h"
#include "widgets/styled_text.h"

#include "src/theme/manual_animation_clock.h"
#include "support/fake_clock.h"
#include "support/fake_device_endpoints.h"
#include "support/fake_org_server.h"
#include "support/fake_push_challenges.h"
#include "support/manual_timer_source.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillmar::test {

class WholeProgram : public ::testing::Test {
protected:
    using Json = nlohmann::ordered_json;

    static constexpr qint64 kOrg = 7;
    inline static const QString kPin = QStringLiteral("135790");
    inline static const QString kInvite = QStringLiteral("e2e-invite");

    // The server of organisation 7, "Acme", with one account for Ana and an invite for her.
    WholeProgram()
    {
        server.answer(QStringLiteral("/api/v1/device/pushToken/refresh"), ServerAnswer{});
        server.answer(QStringLiteral("/api/v1/device/challenges/pending"),
                      ServerAnswer::json(200, {{"items", Json::array()}}));
        endpoints.addAccount(kOrg, {{"id", 11}, {"email", "ana@acme.test"}, {"displayName", "Ana Lima"}});
        server.answer(QStringLiteral("/api/v1/device/activity"),
                      ServerAnswer::json(200, {{"items",
                                                {{{"challengeId", "earlier"},
                                                  {"status", "approved"},
                                                  {"bindingMessage", "Sign in to vpn-gw"},
                                                  {"createdAt", "2026-01-15T11:40:00Z"}}}}}));
        addInvite(kInvite);
    }

    ~WholeProgram() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void addInvite(const QString &token)
    {
        endpoints.addInvite(token, {.orgId = kOrg, .email = QStringLiteral("ana@acme.test"), .orgName = QStringLiteral("Acme")});
    }

    // A link of the program's scheme for the invite `token` to this server.
    QString inviteLink(const QString &token) const
    {
        return QStringLiteral("quillmar://enroll?d=")
            + compactInvite({{"tk", token.toStdString()}, {"o", kOrg}, {"b", server.baseUrl().toStdString()}});
    }

    // An invite as a link carries it.
    static QString compactInvite(const Json &invite)
    {
        return QString::fromLatin1(QByteArray::fromStdString(invite.dump())
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    // Starts the program as main does, with `arguments` after the program's name, walks `road`
    // in place of its event loop, then ends it as main does; answers the exit code.
    int run(const QStringList &arguments, const std::function<void()> &road)
    {
        host::EngineProject project{QString(), {}};
        for (const QString &argument : arguments)
            project.entryArguments.push_back(argument.toStdString());
        const host::ModuleLoad load = [this](const QString &) -> host::ModuleEntryFunction {
            return [this](engine::Engine &engine, const std::vector<std::string> &) {
                m_engine = &engine;
                return runModule(engine, &time);
            };
        };
        const int exitCode = host::RunProgram(std::move(project), {load, [&] {
                                                                 road();
                                                                 expectOnlyTheWindowShown();
                                                             }});
        m_engine = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return exitCode;
    }

    QuillmarApp *app() const
    {
        return m_engine ? qobject_cast<QuillmarApp *>(m_engine->view().rootWidget()) : nullptr;
    }
    QWidget *window() const { return app() ? app()->window() : nullptr; }
    Navigator *navigator() const { return app()->navigator(); }
    QWidget *top() const { return navigator()->currentRoute()->page(); }
    template<typename Screen> Screen *topAs() const { return qobject_cast<Screen *>(top()); }
    template<typename Screen> int routesOf() const
    {
        int count = 0;
        for (const Route *route : navigator()->routes())
            count += qobject_cast<Screen *>(route->page()) ? 1 : 0;
        return count;
    }

    // Waits for the window and the start, then lets the splash route.
    void waitForTheStart()
    {
        ASSERT_TRUE(waitUntil([&] { return window() && window()->isVisible() && app()->services().started(); }));
        EXPECT_EQ(window()->windowTitle(), QStringLiteral("Quillmar"));
        timers.advance(120);
        settle();
    }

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

    // The visible control on the top route (or in `within`) that a person and assistive
    // technology know by `name`.
    template<typename W = QWidget>
    W *named(const QString &name, QWidget *within = nullptr) const
    {
        within = within ? within : top();
        for (W *widget : within->findChildren<W *>()) {
            const auto *row = qobject_cast<const SettingRow *>(widget);
            if ((widget->accessibleName() == name || (row && row->title() == name)) && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // Whether the top route (or `within`) shows `text`, plain or with emphasis.
    bool shows(const QString &text, QWidget *within = nullptr) const
    {
        within = within ? within : top();
        for (const QWidget *shown : within->findChildren<QWidget *>()) {
            if (!shown->isVisible())
                continue;
            if (const auto *plain = qobject_cast<const StyledText *>(shown); plain && plain->text() == text)
                return true;
            if (const auto *emphasis = qobject_cast<const EmphasisText *>(shown); emphasis && emphasis->text() == text)
                return true;
        }
        return false;
    }

    static void typePin(PinPad *pad)
    {
        ASSERT_NE(pad, nullptr);
        pad->setFocus();
        QTest::keyClicks(pad->boxes(), kPin);
        QCoreApplication::processEvents();
    }

    // The message on screen now, which must be drawn inside the program's theme; empty when none.
    QString toast() const
    {
        const SnackBar *bar = SnackBar::current(top());
        if (!bar || !bar->isVisible())
            return QString();
        EXPECT_EQ(ThemeScope::of(bar), &app()->themeScope());
        return bar->text();
    }

    // A first run as a person walks it: the PIN set-up, an invite link handed to the running
    // program, the enrollment, the dashboard.
    void enrollOnAFirstRun()
    {
        setThePinOnAFirstRun();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(handOver(inviteLink(kInvite)));
        enrollFromTheInvite();
    }

    // The start of a first run, up to the welcome past the PIN set-up, which has no way back.
    void setThePinOnAFirstRun()
    {
        waitForTheStart();
        auto *setup = topAs<PinSetupScreen>();
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->flow()->title(), QStringLiteral("Create a PIN"));
        typePin(setup->flow()->pad());
        typePin(setup->flow()->pad());   // confirmed
        ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
        EXPECT_TRUE(app()->services().appLock().hasPin());
    }

    // On the invite's confirmation: "Enroll this device", then "Go to dashboard".
    void enrollFromTheInvite()
    {
        confirmTheInvite();
        ASSERT_FALSE(HasFatalFailure());
        goToTheDashboard();
    }

    // On the invite's confirmation: "Enroll this device", up to the enrolled screen.
    void confirmTheInvite()
    {
        ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
        settle();
        click(named<QButton>(QStringLiteral("Enroll this device")));
        waitForTheEnrolledScreen();
    }

    void waitForTheEnrolledScreen()
    {
        ASSERT_TRUE(waitUntil([&] { return topAs<EnrolledScreen>() != nullptr; }, std::chrono::seconds(30)));
        settle();
        EXPECT_TRUE(shows(QStringLiteral("Device enrolled")));
    }

    // "Go to dashboard" on the enrolled screen leads to the shell alone.
    void goToTheDashboard()
    {
        click(named<QButton>(QStringLiteral("Go to dashboard")));
        ASSERT_NE(topAs<MainShell>(), nullptr);
        EXPECT_EQ(navigator()->routes().size(), 1);
    }

    // Opens the shell's tab by its key, as a person at the keyboard does.
    void openTab(int tab)
    {
        QTest::keyClick(window(), Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
        settle();
        ASSERT_EQ(topAs<MainShell>()->currentTab(), tab);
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

    // Every window shown is the program's one window: sheets, alerts and messages lie inside it.
    void expectOnlyTheWindowShown() const
    {
        for (QWidget *shown : QApplication::topLevelWidgets()) {
            if (shown->isVisible() && shown != window() && !shown->inherits("QTipLabel"))
                ADD_FAILURE() << "a window of its own: " << shown->metaObject()->className();
        }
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
            EXPECT_TRUE(window()->grab().save(path)) << path.toStdString();
        }
        app()->themeScope().setTheme(AppTheme::dark(), false);
    }

    TempHome home;
    ManualAnimationClock animations;
    FakeClock clock;
    ManualTimerSource timers{clock};
    ModuleTime time{clock, timers};
    FakeOrgServer server{clock};
    FakeDeviceEndpoints endpoints{server};

private:
    engine::Engine *m_engine = nullptr;
};

} // namespace quillmar::test
