#pragma once

#include "url_launcher.h"

namespace quillmar::platform {

// Hands web addresses to the desktop's default browser. Only http and https URLs with a
// host are opened: the URLs come from servers, and another scheme could start any
// application registered for it with text of the server's choosing.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace quillmar::platform
