#pragma once

#include "../screen_harness.h"

#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/splash_screen.h"
#include "state/deployment.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillmar::test {

// The host's key channel holding every call until the test answers them all; then the usual
// fake host takes the channel back.
class HeldKeyHost {
public:
    HeldKeyHost(engine::BinaryMessenger &hostEnd, FakeDeviceKeyHost &usual)
        : m_channel(hostEnd, QStringLiteral("quillmar/device_keys")), m_usual(usual)
    {
        m_channel.setMethodCallHandler(
            [this](const engine::MethodCall &, const engine::MethodResult &result) { m_held.push_back(result); });
    }
    ~HeldKeyHost() { answerAll({}); }

    int heldCount() const { return int(m_held.size()); }

    void answerAll(const engine::EncodableValue &value)
    {
        m_channel.setMethodCallHandler({});
        m_usual.registerChannel();
        for (const engine::MethodResult &result : std::exchange(m_held, {}))
            result.success(value);
    }

private:
    engine::MethodChannel m_channel;
    FakeDeviceKeyHost &m_usual;
    std::vector<engine::MethodResult> m_held;
};

// The whole module on fakes with a splash as the navigator's first route, a main shell that
// is a plain page, and ways to store what an earlier run left and to read the top route.
class OnboardingTest : public ::testing::Test {
protected:
    static constexpr const char *accountsPath = "/api/v1/device/accounts/list";

    OnboardingTest()
    {
        h.context->setMainShellFactory([this](int tab) {
            shellTab = tab;
            auto shell = std::make_unique<QWidget>();
            shell->setObjectName(QStringLiteral("shell"));
            return shell;
        });
        h.server.answer(QString::fromLatin1(accountsPath),
                        ServerAnswer::json(200, {{"device", {{"deviceName", "Office PC"}}}, {"accounts", Json::array()}}));
    }

    ~OnboardingTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // One active deployment with its key, as an earlier run enrolled it.
    void storeOrganisation()
    {
        h.storeDeployment(QStringLiteral("6f1c2a9e-4b7d-4e8a-9c3f-2d5e8b1a7c40"), QStringLiteral("Acme"), {7});
    }

    // A PIN an earlier run set; its hash is never checked here.
    void storePin()
    {
        h.storage.values.insert(QStringLiteral("app_lock_v1"),
                                QStringLiteral(R"({"hash":"c2FsdGVkaGFzaA==","salt":"c2FsdA==","setupPrompted":true})"));
    }

    SplashScreen *showSplash() { return h.show(std::make_unique<SplashScreen>(*h.context)); }

    // Starts the services as the root view does, without waiting for them.
    void startInBackground()
    {
        QCoro::connect(startCatching(*h.services, startFailed), &h.window, [] {});
        QCoreApplication::processEvents();
    }

    QWidget *top() const { return h.navigator->currentRoute()->page(); }
    bool shellOnTop() const { return top()->objectName() == QLatin1String("shell"); }

    template<typename Screen>
    Screen *topAs() const
    {
        return qobject_cast<Screen *>(top());
    }

    // The visible texts and button labels of the top route.
    QStringList texts() const
    {
        QStringList shown;
        for (QWidget *widget : top()->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(top()))
                continue;
            if (auto *text = qobject_cast<StyledText *>(widget))
                shown.append(text->text());
            else if (auto *button = qobject_cast<QButton *>(widget))
                shown.append(button->label());
        }
        return shown;
    }

    QButton *button(const QString &label) const
    {
        for (QButton *candidate : top()->findChildren<QButton *>()) {
            if (candidate->isVisibleTo(top()) && candidate->label() == label)
                return candidate;
        }
        return nullptr;
    }

    // Types the PIN into the top route's PIN set-up and waits for the flow to take it.
    void typePin(const QString &digits)
    {
        auto *screen = topAs<PinSetupScreen>();
        ASSERT_NE(screen, nullptr);
        QTest::keyClicks(screen->flow()->pad()->boxes(), digits);
        QCoreApplication::processEvents();
    }

    ScreenHarness h;
    int shellTab = -1;
    bool startFailed = false;

private:
    static QCoro::Task<> startCatching(AppServices &services, bool &failed)
    {
        try {
            auto starting = services.start();
            co_await std::move(starting);
        } catch (const std::exception &) {
            failed = true;
        }
    }
};

} // namespace quillmar::test
