#pragma once

#include <QUrl>

namespace quillmar::platform {

// Opens a URL in an external application (the user's default browser), never in a view of
// the program.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Whether the URL was handed to an application that opens it.
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace quillmar::platform
