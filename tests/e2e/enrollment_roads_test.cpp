// The enrollment roads of the whole program, walked as a person walks them from a first run to
// the accounts on the dashboard: an activation code, an e-mail sign-in, and a second
// organisation on the same server. The real module runs in the real host window with its stores
// in a home of its own, against the fake organisation server on a port of its own (never a
// scheme's default), and the checks read what the window shows.
#include "app_window.h"
#include "wns/loopback_push_runtime.h"
#include "wns/push_layer.h"

#include "app/app_services.h"
#include "app/module_entry.h"
#include "app/module_runtime.h"
#include "app/quillmar_app.h"
#include "platform/local_socket_deep_links.h"
#include "screens/accounts/account_tile.h"
#include "screens/enrollment/activation_code_screen.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/enrollment/invite_confirm_view.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/enrollment/sign_in_screen.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "screens/shell/main_shell.h"
#include "state/deployment_registry.h"
#include "widgets/emphasis_text.h"
#include "widgets/icon_button.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/route.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include "host/fake_push_runtime.h"
#include "host/fake_title_bar_theme.h"
#include "src/theme/manual_animation_clock.h"
#include "support/fake_clock.h"
#include "support/fake_device_endpoints.h"
#include "support/fake_org_server.h"
#include "support/manual_timer_source.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillmar {
namespace {

using Json = nlohmann::ordered_json;
using test::ServerAnswer;
using test::waitUntil;

constexpr qint64 kNorthwind = 7;
constexpr qint64 kFabrikam = 8;
const QString kPin = QStringLiteral("135790");
const QString kEmail = QStringLiteral("ana@northwind.test");
const QString kRedeemPath = QStringLiteral("/api/v1/device/redeemCode");

QString compactInvite(const Json &payload)
{
    return QString::fromLatin1(QByteArray::fromStdString(payload.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class EnrollmentRoadsTest : public ::testing::Test {
protected:
    EnrollmentRoadsTest()
    {
        push.Initialize();
        server.answer(QStringLiteral("/api/v1/device/pushToken/refresh"), ServerAnswer{});
        server.answer(QStringLiteral("/api/v1/device/challenges/pending"), ServerAnswer::json(200, {{"items", Json::array()}}));
        // Accounts without a name of their own are shown by their organisation's name.
        endpoints.addAccount(kNorthwind, {{"id", 11}, {"email", kEmail.toStdString()}});
        endpoints.addAccount(kFabrikam, {{"id", 21}, {"email", kEmail.toStdString()}});
    }

    ~EnrollmentRoadsTest() override
    {
        window.reset();
        push.Shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program started as a person starts it the first time, up to the welcome screen past
    // the PIN it asks for.
    void startFirstRun()
    {
        const host::ModuleLoad load = [this](const QString &) -> host::ModuleEntryFunction {
            return [this](engine::Engine &engine, const std::vector<std::string> &) { return runModule(engine, &time); };
        };
        window = std::make_unique<host::AppWindow>(host::EngineProject{}, host::AppWindowServices{push, theme, load});
        ASSERT_TRUE(window->Create(QStringLiteral("Quillmar"), {}, {680, 720}));
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && app() && app()->services().started(); }));
        timers.advance(120);
        settle();
        auto *setup = topAs<PinSetupScreen>();
        ASSERT_NE(setup, nullptr);
        for (int entry = 0; entry < 2; ++entry) {   // the PIN, then its confirmation
            setup->flow()->pad()->setFocus();
            QTest::keyClicks(setup->flow()->pad()->boxes(), kPin);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
        settle();
    }

    QuillmarApp *app() const { return qobject_cast<QuillmarApp *>(window->engine()->view().rootWidget()); }
    QWidget *top() const { return app()->navigator()->currentRoute()->page(); }
    template<typename Screen> Screen *topAs() const { return qobject_cast<Screen *>(top()); }
    template<typename Screen> bool waitForTop() { return waitUntil([&] { return topAs<Screen>() != nullptr; }); }

    void settle()
    {
        animations.advanceBy(1000);
        QCoreApplication::processEvents();
    }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        settle();
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible() && !widget->size().isEmpty(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    // The first visible control of the top route whose `name` is the text.
    template<typename Control>
    Control *find(const QString &text, const std::function<QString(Control *)> &name) const
    {
        for (Control *candidate : top()->findChildren<Control *>()) {
            if (candidate->isVisible() && name(candidate) == text)
                return candidate;
        }
        return nullptr;
    }
    QButton *button(const QString &label) const
    {
        return find<QButton>(label, [](QButton *b) { return b->label(); });
    }
    QCard *tile(const QString &title) const
    {
        return find<QCard>(title, [](QCard *c) { return c->accessibleName(); });
    }
    LabelledField *field(const QString &label) const
    {
        return find<LabelledField>(label, [](LabelledField *f) { return f->editor()->accessibleName(); });
    }

    void type(const QString &label, const QString &text)
    {
        LabelledField *into = field(label);
        ASSERT_NE(into, nullptr) << label.toStdString();
        into->lineEdit()->clear();
        QTest::keyClicks(into->lineEdit(), text);
        QCoreApplication::processEvents();
    }

    // The plain-http question, answered the way a person on the company network does.
    void agreeToPlainHttp()
    {
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Not a secure connection")); }));
        click(button(QStringLiteral("Continue")));
    }

    bool shows(const QString &text) const
    {
        for (QWidget *widget : top()->findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            if (auto *plain = qobject_cast<StyledText *>(widget); plain && plain->text() == text)
                return true;
            if (auto *emphasis = qobject_cast<EmphasisText *>(widget); emphasis && emphasis->text() == text)
                return true;
        }
        return false;
    }

    // Confirms the invite on screen and waits for the enrolled screen.
    void enrollConfirmedInvite()
    {
        ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
        click(button(QStringLiteral("Enroll this device")));
        ASSERT_TRUE(waitForTop<EnrolledScreen>());
        settle();
    }

    // "Go to dashboard", then the titles of the accounts on the home tab, in their order.
    QStringList dashboardAccounts()
    {
        click(button(QStringLiteral("Go to dashboard")));
        EXPECT_NE(topAs<MainShell>(), nullptr);
        settle();
        QStringList titles;
        for (AccountTile *tile : top()->findChildren<AccountTile *>()) {
            if (tile->isVisible())
                titles.append(tile->title());
        }
        return titles;
    }

    // The server exchanges this code for an invite to the organisation.
    void issueActivationCode(const QString &token, qint64 orgId, const QString &orgName)
    {
        endpoints.addInvite(token, {.orgId = orgId, .email = kEmail});
        const QString link = QStringLiteral("quillmar://enroll?v=2&d=")
            + compactInvite({{"tk", token.toStdString()},
                             {"o", orgId},
                             {"b", server.baseUrl().toStdString()},
                             {"n", orgName.toStdString()}});
        server.answerOnce(kRedeemPath, ServerAnswer::json(200, {{"deepLink", link.toStdString()}}));
    }

    void typeActivationCode()
    {
        type(QStringLiteral("Email"), kEmail);
        type(QStringLiteral("Activation code"), QStringLiteral("h4tr-8wnc"));
        click(button(QStringLiteral("Continue")));
    }

    // The server's address as the invite e-mail gives it: host and port, no scheme.
    QString typedServer() const { return QUrl(server.baseUrl()).authority(); }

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

    test::TempHome home;
    test::ManualAnimationClock animations;
    test::FakeClock clock;
    test::ManualTimerSource timers{clock};
    ModuleTime time{clock, timers};
    test::FakeOrgServer server{clock};
    test::FakeDeviceEndpoints endpoints{server};
    test::CallLog log;
    test::FakeBootstrapper bootstrapper{log};
    test::FakePackageIdentity package;
    host::wns::PushLayer push{bootstrapper, package, std::make_shared<host::wns::LoopbackPushRuntime>()};
    test::FakeTitleBarTheme theme;
    std::unique_ptr<host::AppWindow> window;
};

TEST_F(EnrollmentRoadsTest, AnActivationCode)
{
    ASSERT_NE(QUrl(server.baseUrl()).port(), 80);
    startFirstRun();
    click(button(QStringLiteral("Activation code or invite link")));
    click(tile(QStringLiteral("Enter activation code")));
    ASSERT_NE(topAs<ActivationCodeScreen>(), nullptr);

    issueActivationCode(QStringLiteral("code-northwind"), kNorthwind, QStringLiteral("Northwind Traders"));
    type(QStringLiteral("Server"), typedServer());
    typeActivationCode();
    agreeToPlainHttp();
    enrollConfirmedInvite();
    EXPECT_TRUE(shows(
        QStringLiteral("Push MFA is now active for Northwind Traders. You'll get a request the next time you sign in.")));
    EXPECT_EQ(server.last(kRedeemPath)->json()["code"], "H4TR8WNC");

    EXPECT_EQ(dashboardAccounts(), QStringList{"Northwind Traders"});
    EXPECT_TRUE(endpoints.invite(QStringLiteral("code-northwind"))->used);
}

TEST_F(EnrollmentRoadsTest, AnEmailSignIn)
{
    server.answer(QStringLiteral("/api/v1/device/discover"),
                  ServerAnswer::json(200, {{"orgs", {{{"orgId", kNorthwind}, {"orgName", "Acme"}}}}}));
    endpoints.addPerson({.email = kEmail, .password = QStringLiteral("correct horse"), .orgId = kNorthwind});
    startFirstRun();
    click(button(QStringLiteral("Sign in to your organization")));
    ASSERT_NE(topAs<OrgSignInScreen>(), nullptr);
    click(find<TextLink>(QStringLiteral("Use email and password instead"), [](TextLink *l) { return l->label(); }));
    ASSERT_NE(topAs<SignInScreen>(), nullptr);

    type(QStringLiteral("Server"), typedServer());
    type(QStringLiteral("Email"), kEmail);
    type(QStringLiteral("Password"), QStringLiteral("correct horse"));
    click(button(QStringLiteral("Continue")));
    agreeToPlainHttp();
    ASSERT_TRUE(waitForTop<EnrolledScreen>());
    settle();
    EXPECT_TRUE(shows(QStringLiteral("Push MFA is now active for Acme. You'll get a request the next time you sign in.")));
    EXPECT_EQ(server.last(QStringLiteral("/api/v1/device/login"))->json()["step"], "password");

    EXPECT_EQ(dashboardAccounts(), QStringList{"Acme"});
}

TEST_F(EnrollmentRoadsTest, ASecondOrganisationOnTheSameServer)
{
    startFirstRun();
    endpoints.addInvite(QStringLiteral("link-northwind"), {.orgId = kNorthwind, .email = kEmail});
    const Json invite = {{"tk", "link-northwind"},
                         {"o", kNorthwind},
                         {"b", server.baseUrl().toStdString()},
                         {"n", "Northwind Traders"}};
    ASSERT_TRUE(handOver(QStringLiteral("quillmar://enroll?d=") + compactInvite(invite)));
    enrollConfirmedInvite();
    EXPECT_EQ(dashboardAccounts(), QStringList{"Northwind Traders"});

    // The second organisation, by an activation code for the server already enrolled: the form
    // offers that server with its port, and it is reached.
    click(find<IconButton>(QStringLiteral("Add account"), [](IconButton *b) { return b->toolTip(); }));
    click(tile(QStringLiteral("Enter activation code")));
    ASSERT_NE(topAs<ActivationCodeScreen>(), nullptr);
    EXPECT_EQ(field(QStringLiteral("Server"))->text(), server.baseUrl());
    issueActivationCode(QStringLiteral("code-fabrikam"), kFabrikam, QStringLiteral("Fabrikam Labs"));
    typeActivationCode();
    agreeToPlainHttp();
    enrollConfirmedInvite();
    EXPECT_TRUE(shows(
        QStringLiteral("Push MFA is now active for Fabrikam Labs. You'll get a request the next time you sign in.")));

    const QList<Deployment> deployments = app()->services().registry().all();
    ASSERT_EQ(deployments.size(), 1);
    EXPECT_EQ(deployments.front().orgIds, (QList<qint64>{kNorthwind, kFabrikam}));
    EXPECT_EQ(dashboardAccounts(), (QStringList{"Northwind Traders", "Fabrikam Labs"}));
}

} // namespace
} // namespace quillmar
