#include "app/module_runtime.h"

#include "api/module_logging.h"
#include "engine/engine.h"
#include "platform/cloud_messaging.h"
#include "platform/dbus_toast_notifications.h"
#include "platform/deep_links.h"
#include "platform/file_preferences.h"
#include "platform/hello_signing_keys.h"
#include "platform/protected_storage.h"
#include "platform/system_device_info.h"
#include "platform/user_verification.h"
#include "platform/window_lifecycle.h"
#include "push/push_service.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace quillmar {

struct ModuleRuntime::Platform {
    // Registered by the host.
    std::shared_ptr<platform::ProtectedStorage> storage;
    std::shared_ptr<platform::UserVerification> userVerification;
    std::shared_ptr<platform::HelloSigningKeys> helloKeys;
    std::shared_ptr<platform::DeepLinks> deepLinks;
    std::shared_ptr<platform::CloudMessaging> cloudMessaging;
    // Provided to the module by this machine.
    platform::FilePreferences preferences;
    platform::SystemDeviceInfo deviceInfo;
    platform::DBusToastNotifications toasts;
    std::unique_ptr<platform::WindowLifecycle> lifecycle;
    SystemClock clock;
};

ModuleRuntime *ModuleRuntime::create(engine::Engine &engine, QWidget &root)
{
    const auto &registrar = engine.registrar();
    auto platform = std::make_unique<Platform>();
    platform->storage = registrar.plugin<platform::ProtectedStorage>();
    platform->userVerification = registrar.plugin<platform::UserVerification>();
    platform->helloKeys = registrar.plugin<platform::HelloSigningKeys>();
    platform->deepLinks = registrar.plugin<platform::DeepLinks>();
    platform->cloudMessaging = registrar.plugin<platform::CloudMessaging>();
    if (!platform->storage || !platform->userVerification || !platform->helloKeys || !platform->deepLinks)
        return nullptr;

    // The lifecycle follows the host's window, which has a native window once asked for one.
    QWidget *window = engine.view().window();
    window->winId();
    platform->lifecycle = std::make_unique<platform::WindowLifecycle>(window->windowHandle());
    return new ModuleRuntime(engine, std::move(platform), root);
}

ModuleRuntime::ModuleRuntime(engine::Engine &engine, std::unique_ptr<Platform> platform, QWidget &root)
    : QObject(&root), m_platform(std::move(platform))
{
    Platform &p = *m_platform;
    m_services = std::make_unique<AppServices>(AppPlatform{engine.messenger(), *p.storage, p.preferences,
                                                           *p.userVerification, *p.helloKeys, p.deviceInfo,
                                                           *p.deepLinks, p.toasts, p.cloudMessaging.get(),
                                                           *p.lifecycle, p.clock});
}

ModuleRuntime::~ModuleRuntime()
{
    // The module ends: running calls end now, while the event loop can still free their clients.
    m_services->dispose();
}

void ModuleRuntime::start()
{
    run();
}

QCoro::Task<> ModuleRuntime::run()
{
    const QPointer<ModuleRuntime> self(this);
    auto initializing = initializeCloudMessaging(m_platform->cloudMessaging);
    co_await std::move(initializing);
    if (!self)
        co_return;
    try {
        auto starting = m_services->start();
        co_await std::move(starting);
    } catch (...) {
        qCWarning(lcModule, "starting the services failed");
        // The stored state could not be read: the program runs on with what it has.
    }
}

QCoro::Task<> ModuleRuntime::initializeCloudMessaging(std::shared_ptr<platform::CloudMessaging> messaging)
{
    try {
        if (!messaging)
            throw platform::PlatformError("the cloud-messaging plug-in is not registered");
        auto initializing = messaging->initialize();
        co_await std::move(initializing);
        messaging->setBackgroundMessageHandler(quillmarBackgroundHandler(messaging));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Firebase init failed: ") + QString::fromUtf8(error.what());
    }
}

} // namespace quillmar
