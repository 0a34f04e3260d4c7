#include "start_up.h"

#include <cstdio>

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
    if (!services.push.IsPackaged())
        services.urlScheme.registerUrlProtocol();
    services.console.attach();
    services.com.initialize();
    // A failure stays recorded in the push layer; the module learns it from "status".
    services.push.Initialize();

    const std::unique_ptr<HostWindow> window = services.makeWindow(std::move(project));
    window->SetLaunchedByPush(services.push.LaunchedByPush());
    if (!window->Create(kWindowTitle, WindowOrigin(services.primaryWorkArea(), kWindowSize), kWindowSize))
        return 1;

    window->SetQuitOnClose(true);
    services.runEventLoop();
    services.push.Shutdown();
    services.com.uninitialize();
    return 0;
}

} // namespace quillmar::host
