#pragma once

#include "com_apartment.h"
#include "console.h"
#include "link_hand_over.h"
#include "package_identity.h"
#include "title_bar_theme.h"
#include "url_scheme_registrar.h"
#include "wns/push_runtime.h"

#include <memory>
#include <string>
#include <vector>

namespace quillmar::host {

// The host's Windows-only services, each behind a seam of its own.
struct SystemServices {
    std::unique_ptr<LinkHandOver> linkHandOver;
    std::unique_ptr<UrlSchemeRegistrar> urlScheme;
    std::unique_ptr<Console> console;
    std::unique_ptr<ComApartment> com;
    std::unique_ptr<PackageIdentity> packageIdentity;
    std::unique_ptr<TitleBarTheme> titleBarTheme;
    std::unique_ptr<wns::RuntimeBootstrapper> bootstrapper;
    std::shared_ptr<wns::PushRuntime> pushRuntime;
};

// The services of the platform the program was built for.
SystemServices CreatePlatformSystemServices();

// The start arguments after the program name, as UTF-8 texts; an argument that is not valid
// text becomes an empty text at its position.
std::vector<std::string> GetCommandLineArguments(int argc, char **argv);

} // namespace quillmar::host
