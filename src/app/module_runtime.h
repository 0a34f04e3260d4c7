#pragma once

#include "app/app_services.h"
#include "app/screen_context.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace quillmar::engine {
class Engine;
}
namespace quillmar::platform {
class CloudMessaging;
}

namespace quillmar {

class TimerSource;

// The time the module runs on: the device clock and the screens' timers. A test hands in its
// own to move time by hand; the program runs on the system's.
struct ModuleTime {
    const Clock &clock;
    TimerSource &timers;
};

// The platform services of the module: those the host registered and those this machine
// provides to the module directly, and the cloud-messaging set-up the entry routine waits for.
class ModuleRuntime : public QObject {
    Q_OBJECT

public:
    // Nothing when the host did not register a plug-in the services need. `time` replaces the
    // system's clock and timers.
    static std::unique_ptr<ModuleRuntime> create(engine::Engine &engine, const ModuleTime *time = nullptr);
    ~ModuleRuntime() override;

    AppPlatform appPlatform() const;
    ScreenPlatform screenPlatform() const;

    // Sets up cloud messaging, then runs `next`; returns at once.
    void start(std::function<void()> next);

    // Writes "Firebase init failed: " and the failure when the client cannot be set up.
    static QCoro::Task<> initializeCloudMessaging(std::shared_ptr<platform::CloudMessaging> messaging);

private:
    struct Platform;

    ModuleRuntime(engine::Engine &engine, std::unique_ptr<Platform> platform);
    QCoro::Task<> run(std::function<void()> next);

    engine::Engine &m_engine;
    std::unique_ptr<Platform> m_platform;
};

} // namespace quillmar
