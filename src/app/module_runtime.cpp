/*
 * Gathers the platform services the module runs on, some from the host's plug-in registrar and
 * some built here, and lends them out as structs of references. Those references point into the
 * runtime's own Platform, so the runtime has to outlive whatever holds them. Starting it sets up
 * cloud messaging first and then calls the caller's continuation, even when that set-up failed
 * with an exception derived from std::exception.
 */
#include "app/module_runtime.h"

#include "engine/engine.h"
#include "platform/cloud_messaging.h"
#include "platform/dbus_toast_notifications.h"
#include "platform/deep_links.h"
#include "platform/file_preferences.h"
#include "platform/hello_signing_keys.h"
#include "platform/protected_storage.h"
#include "platform/system_clipboard.h"
#include "platform/system_device_info.h"
#include "platform/unavailable_qr_scanner.h"
#include "platform/url_launcher.h"
#include "platform/user_verification.h"
#include "platform/window_lifecycle.h"
#include "push/push_service.h"
#include "widgets/timer_source.h"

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
    // May be null: create() does not insist on it, and appPlatform() then passes on nullptr.
    std::shared_ptr<platform::CloudMessaging> cloudMessaging;
    std::shared_ptr<platform::UrlLauncher> urlLauncher;
    // Provided to the module by this machine.
    platform::FilePreferences preferences;
    platform::SystemDeviceInfo deviceInfo;
    platform::DBusToastNotifications toasts;
    platform::SystemClipboard clipboard;
    std::unique_ptr<platform::WindowLifecycle> lifecycle;
    SystemClock systemClock;
    QtTimerSource qtTimers;
    // Both pointers lead into this same struct until create() replaces them, so a copied or moved
    // Platform would still point at the old one's clock and timers.
    const Clock *clock = &systemClock;
    TimerSource *timers = &qtTimers;
};

std::unique_ptr<ModuleRuntime> ModuleRuntime::create(engine::Engine &engine, const ModuleTime *time)
{
    const auto &registrar = engine.registrar();
    auto platform = std::make_unique<Platform>();
    platform->storage = registrar.plugin<platform::ProtectedStorage>();
    platform->userVerification = registrar.plugin<platform::UserVerification>();
    platform->helloKeys = registrar.plugin<platform::HelloSigningKeys>();
    platform->deepLinks = registrar.plugin<platform::DeepLinks>();
    platform->cloudMessaging = registrar.plugin<platform::CloudMessaging>();
    platform->urlLauncher = registrar.plugin<platform::UrlLauncher>();
    if (!platform->storage || !platform->userVerification || !platform->helloKeys || !platform->deepLinks
        || !platform->urlLauncher)
        return nullptr;
    // Only the addresses are kept, so the caller's clock and timers must outlive the runtime.
    if (time) {
        platform->clock = &time->clock;
        platform->timers = &time->timers;
    }

    // The lifecycle follows the host's window, which has a native window once asked for one.
    QWidget *window = engine.view().window();
    // Called for its effect, not its result: windowHandle() can be null until the native window
    // exists.
    window->winId();
    platform->lifecycle = std::make_unique<platform::WindowLifecycle>(window->windowHandle());
    return std::unique_ptr<ModuleRuntime>(new ModuleRuntime(engine, std::move(platform)));
}

ModuleRuntime::ModuleRuntime(engine::Engine &engine, std::unique_ptr<Platform> platform)
    : m_engine(engine), m_platform(std::move(platform))
{
}

ModuleRuntime::~ModuleRuntime() = default;

AppPlatform ModuleRuntime::appPlatform() const
{
    Platform &p = *m_platform;
    // Filled by position, so the order must follow the fields of AppPlatform.
    return AppPlatform{m_engine.messenger(), *p.storage,   p.preferences,        *p.userVerification,
                       *p.helloKeys,         p.deviceInfo, *p.deepLinks,         p.toasts,
                       p.cloudMessaging.get(), *p.lifecycle, *p.clock};
}

ScreenPlatform ModuleRuntime::screenPlatform() const
{
    Platform &p = *m_platform;
    return ScreenPlatform{p.clipboard, *p.urlLauncher, [] { return std::make_unique<platform::UnavailableQrScanner>(); },
                          *p.timers};
}

void ModuleRuntime::start(std::function<void()> next)
{
    // The task is dropped on purpose: a QCoro task starts at once and runs on without an owner.
    run(std::move(next));
}

QCoro::Task<> ModuleRuntime::run(std::function<void()> next)
{
    // The runtime may be destroyed during the wait; `next` is then not called, and no member is
    // touched after it.
    const QPointer<ModuleRuntime> self(this);
    // Takes its own share of the client, which stays alive through the wait even if the runtime
    // goes.
    auto initializing = initializeCloudMessaging(m_platform->cloudMessaging);
    co_await std::move(initializing);
    if (self)
        next();
}

QCoro::Task<> ModuleRuntime::initializeCloudMessaging(std::shared_ptr<platform::CloudMessaging> messaging)
{
    try {
        // Thrown inside the try, so a missing client is logged like a failed set-up and run()
        // still goes on.
        if (!messaging)
            throw platform::PlatformError("the cloud-messaging plug-in is not registered");
        auto initializing = messaging->initialize();
        co_await std::move(initializing);
        // Reached only once initialize() has succeeded.
        messaging->setBackgroundMessageHandler(quillmarBackgroundHandler(messaging));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Firebase init failed: ") + QString::fromUtf8(error.what());
    }
}

} // namespace quillmar
