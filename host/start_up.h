#pragma once

#include "engine_project.h"
#include "host_window.h"
#include "system/com_apartment.h"
#include "system/console.h"
#include "system/link_hand_over.h"
#include "system/url_scheme_registrar.h"
#include "window_placement.h"
#include "wns/push_layer.h"

#include <functional>
#include <memory>

namespace quillmar::host {

struct StartUpServices {
    LinkHandOver &linkHandOver;
    UrlSchemeRegistrar &urlScheme;
    Console &console;
    ComApartment &com;
    wns::PushLayer &push;
    std::function<PrimaryWorkArea()> primaryWorkArea;
    std::function<std::unique_ptr<HostWindow>(EngineProject project)> makeWindow;
    // Runs the event loop until the program quits; answers the code it quit with.
    std::function<int()> runEventLoop;
};

inline const QString kWindowTitle = QStringLiteral("Quillmar");
inline constexpr QSize kWindowSize{680, 720};

// The program's whole life, in the fixed order of its start and end; answers the exit code:
// 0 after a normal end or a hand-over to a running instance, 1 when the window cannot be made
// or its module cannot start (also when another instance runs but does not take the start).
int RunHost(const StartUpServices &services, EngineProject project);

} // namespace quillmar::host
