#pragma once

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/root_layers.h"
#include "app/screen_context.h"
#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "screens/lock/lock_gate.h"
#include "state/deployment.h"
#include "theme/theme_scope.h"
#include "widgets/message_layer.h"
#include "widgets/navigator.h"

#include "support/fake_app_platform.h"
#include "support/fake_org_server.h"
#include "support/fake_protected_storage.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillmar::test {

// Clicks the middle of `widget` once it is shown and laid out, and lets the click's work run.
inline void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    // A widget shown a moment ago may still wait for its layout to give it a size.
    ASSERT_TRUE(waitUntil([widget] { return !widget->size().isEmpty() && widget->isVisible(); }));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

// A window of the program's size with the whole module behind it: the composition root on
// fake platform services and a fake organisation server, the app state, the screens' context,
// and the navigator, composed as the program composes them: the window has no theme of its own,
// the root widget in it holds the theme's scope and the context, and the navigator lies in the
// message layer, where transient messages are drawn. `stackRootLayers` adds the push sheet and
// the lock as the program stacks them. Timers run on `timers`, which moves `clock`.
class ScreenHarness : public FakeRootPlatform {
public:
    static constexpr QSize windowSize{680, 720};

    // `offersVerification`: whether the computer offers user verification, which the app state
    // probes once when it is made. `stored` is in protected storage before anything reads it, as
    // an earlier run left it.
    explicit ScreenHarness(bool offersVerification = true, const QHash<QString, QString> &stored = {})
    {
        verification.probeOutcome = offersVerification;
        storage.values.insert(stored);
        services = std::make_unique<AppServices>(appPlatform(storage));
        state = std::make_unique<AppState>(storage, prefs, verification, clock);

        window.resize(windowSize);
        auto *windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        windowLayout->addWidget(&root);
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        messages = new MessageLayer(navigator);
        layout->addWidget(messages);
        context = new ScreenContext(*services, *state, screenPlatform(), root);
        window.show();
    }

    ~ScreenHarness()
    {
        window.hide();
        delete navigator;
        runTask(services->dispose());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Loads the stored state and starts the services, as the program's start does.
    void start()
    {
        runTask(services->start());
        QCoreApplication::processEvents();
    }

    // Makes the window the active one, so that its widgets can take the keyboard focus.
    [[nodiscard]] bool activate()
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Stacks the root view's other layers over the navigator as the program does: the push sheet
    // beneath the messages, the lock over everything. `firstRoute` is what a sign-out from the
    // lock screen starts over from.
    RootLayers stackRootLayers(LockScreen::FirstRoute firstRoute)
    {
        MessageLayer *plain = messages;
        const RootLayers layers = quillmar::stackRootLayers(*context, navigator, std::move(firstRoute));
        delete plain;
        messages = layers.messages;
        root.layout()->addWidget(layers.gate);
        QCoreApplication::processEvents();
        return layers;
    }

    // Pushes `page` as a route; it is the screen under test.
    template<typename Screen>
    Screen *show(std::unique_ptr<Screen> page)
    {
        Screen *shown = page.get();
        navigator->push(std::unique_ptr<QWidget>(std::move(page)));
        QCoreApplication::processEvents();
        return shown;
    }

    // Renders the window in both themes into the screens' gallery as `<name>-dark.png` and
    // `<name>-light.png`, and answers the two pictures (dark first).
    std::pair<QImage, QImage> shoot(const QString &name)
    {
        const auto render = [&](const AppTheme &theme, const char *suffix) {
            scope.setTheme(theme, false);
            QCoreApplication::processEvents();
            const QImage picture = window.grab().toImage();
            QDir().mkpath(QStringLiteral(QUILLMAR_SCREENS_GALLERY_DIR));
            const QString path = QStringLiteral(QUILLMAR_SCREENS_GALLERY_DIR "/") + name + QLatin1String(suffix);
            EXPECT_TRUE(picture.save(path)) << path.toStdString();
            return picture;
        };
        const bool wasDark = scope.theme().colors().isDark();
        const QImage dark = render(AppTheme::dark(), "-dark.png");
        const QImage light = render(AppTheme::light(), "-light.png");
        scope.setTheme(wasDark ? AppTheme::dark() : AppTheme::light(), false);
        QCoreApplication::processEvents();
        return {dark, light};
    }

    // A deployment as an earlier run enrolled it: its device key in the key host and trusted by
    // the server, and with `windowsHelloKey` a Windows Hello key the server trusts too. It is
    // stored, after any stored before it, for the start to read.
    Deployment storeDeployment(const QString &id, const QString &orgName, const QList<qint64> &orgIds,
                               bool windowsHelloKey = false, DeploymentStatus status = DeploymentStatus::active)
    {
        const QString alias = deviceKeyAlias(id, DeviceKeyKind::api);
        keyHost.addKey(alias);
        const QString spki = keyHost.spkiBase64(alias);
        server.trustDeviceKey(spki);
        Deployment deployment;
        deployment.id = id;
        deployment.baseUrl = server.baseUrl();
        deployment.orgIds = orgIds;
        deployment.kind = EnrollmentKind::platform;
        deployment.orgName = orgName;
        deployment.apiKeyId = Signing::keyIdFromSpkiBase64(spki);
        deployment.apiPublicKey = spki;
        deployment.status = status;
        if (windowsHelloKey) {
            const QString mfaAlias = deviceKeyAlias(id, DeviceKeyKind::mfa);
            hello.addKey(mfaAlias);
            const QString mfaSpki = hello.spkiBase64(mfaAlias);
            server.trustUserVerificationKey(*deployment.apiKeyId, mfaSpki);
            deployment.mfaKeyId = Signing::keyIdFromSpkiBase64(mfaSpki);
            deployment.hasBiometricKey = true;
        }
        const QString text = storage.values.value(QStringLiteral("deployments_v1"));
        Json list = text.isEmpty() ? Json::array() : Json::parse(text.toStdString());
        list.push_back(deployment.toJson());
        storage.values.insert(QStringLiteral("deployments_v1"), QString::fromStdString(list.dump()));
        return deployment;
    }

    FakeProtectedStorage storage;
    FakeOrgServer server{clock};

    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppState> state;
    QWidget window;        // the host's window: no theme of its own
    QWidget root{&window};   // in the root view's place: every screen is drawn inside its scope
    ThemeScope scope{&root, AppTheme::dark()};
    Navigator *navigator = nullptr;
    MessageLayer *messages = nullptr;
    ScreenContext *context = nullptr;
};

} // namespace quillmar::test
