#pragma once

#include "app/app_services.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

class QWidget;

namespace quillmar::engine {
class Engine;
}
namespace quillmar::platform {
class CloudMessaging;
}

namespace quillmar {

// What the entry routine starts: the platform services the host registered and those this
// machine provides to the module directly, the cloud-messaging set-up, and the composition
// root, kept for as long as the module's root widget lives.
class ModuleRuntime : public QObject {
    Q_OBJECT

public:
    // A child of the root; nullptr when the host did not register a plug-in the services need.
    static ModuleRuntime *create(engine::Engine &engine, QWidget &root);
    ~ModuleRuntime() override;

    // Sets up cloud messaging, then starts the services; returns at once.
    void start();

    AppServices &services() { return *m_services; }

    // Writes "Firebase init failed: " and the failure when the client cannot be set up.
    static QCoro::Task<> initializeCloudMessaging(std::shared_ptr<platform::CloudMessaging> messaging);

private:
    struct Platform;

    ModuleRuntime(engine::Engine &engine, std::unique_ptr<Platform> platform, QWidget &root);
    QCoro::Task<> run();

    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<AppServices> m_services;
};

} // namespace quillmar
