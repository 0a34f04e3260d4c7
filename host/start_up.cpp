#include "start_up.h"

#include <cstdio>
#include <future>
#include <system_error>

namespace quillmar::host {

int RunHost(const StartUpServices &services, EngineProject project)
{
    switch (services.linkHandOver.handOverToRunningInstance()) {
    case LinkHandOver::Outcome::noOtherInstance:
        break;
    case LinkHandOver::Outcome::handedOver:
        return 0;
    case LinkHandOver::Outcome::unanswered:
        // A second instance would write the same files: this start ends without a window.
        std::fputs("Quillmar: another instance is running but does not answer\n", stderr);
        return 1;
    }
    services.console.attach();
    services.com.initialize();
    // A failure stays recorded in the push layer; the module learns it from "status".
    services.push.Initialize();

    const std::unique_ptr<HostWindow> window = services.makeWindow(std::move(project));
    window->SetLaunchedByPush(services.push.LaunchedByPush());
    if (!window->Create(kWindowTitle, WindowOrigin(services.primaryWorkArea(), kWindowSize), kWindowSize))
        return 1;

    // The window is up: the registration, which may wait for the disk, keeps away from it and
    // from the module's start on a thread of its own, done before the program ends.
    std::future<void> registration;
    if (!services.push.IsPackaged()) {
        const auto registerUrlScheme = [&urlScheme = services.urlScheme] { urlScheme.registerUrlProtocol(); };
        try {
            registration = std::async(std::launch::async, registerUrlScheme);
        } catch (const std::system_error &) {
            registerUrlScheme();   // no thread to be had: the window waits for it instead
        }
    }

    window->SetQuitOnClose(true);
    const int exitCode = services.runEventLoop();
    services.push.Shutdown();
    services.com.uninitialize();
    return exitCode;
}

} // namespace quillmar::host
