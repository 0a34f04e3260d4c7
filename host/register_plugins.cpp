/*
 * Creates the platform plug-ins and gives each to the engine's registrar under a fixed name and
 * its interface type, so the module's side depends on neither concrete class. The registrar
 * receives them as shared pointers, and nothing is kept here once the function returns. Only the
 * deep-link plug-in needs wiring of its own, to the start arguments and to the window.
 */
#include "register_plugins.h"

#include "platform/desktop_url_launcher.h"
#include "platform/file_protected_storage.h"
#include "platform/local_socket_deep_links.h"
#include "platform/tokenless_cloud_messaging.h"
#include "platform/unavailable_hello_signing_keys.h"
#include "platform/unavailable_user_verification.h"

namespace quillmar::host {

void RegisterPlugins(engine::Engine &engine, const QStringList &startArguments,
                     const std::function<void()> &bringToFront)
{
    auto &registrar = engine.registrar();
    auto deepLinks = std::make_shared<platform::LocalSocketDeepLinks>(startArguments);
    // Connected before the registration below moves the pointer away and leaves it empty. The
    // plug-in is also the connection's context, so the link to bringToFront, which Qt copies, ends
    // when the plug-in is destroyed.
    QObject::connect(deepLinks.get(), &platform::LocalSocketDeepLinks::activationRequested, deepLinks.get(), bringToFront);
    registrar.registerPlugin<platform::DeepLinks>(QStringLiteral("deep_links"), std::move(deepLinks));
    registrar.registerPlugin<platform::HelloSigningKeys>(QStringLiteral("hello_signing_keys"),
                                                         std::make_shared<platform::UnavailableHelloSigningKeys>());
    registrar.registerPlugin<platform::CloudMessaging>(QStringLiteral("cloud_messaging"),
                                                       std::make_shared<platform::TokenlessCloudMessaging>());
    registrar.registerPlugin<platform::ProtectedStorage>(QStringLiteral("protected_storage"),
                                                         std::make_shared<platform::FileProtectedStorage>());
    registrar.registerPlugin<platform::UserVerification>(QStringLiteral("user_verification"),
                                                         std::make_shared<platform::UnavailableUserVerification>());
    registrar.registerPlugin<platform::UrlLauncher>(QStringLiteral("url_launcher"),
                                                    std::make_shared<platform::DesktopUrlLauncher>());
}

} // namespace quillmar::host
