/*
 * Checks a URL's scheme, validity and host first, answering false for a refusal without calling
 * the desktop.
 */
#include "desktop_url_launcher.h"

#include <QDesktopServices>

namespace quillmar::platform {

bool DesktopUrlLauncher::openUrl(const QUrl &url)
{
    const bool web = url.scheme() == u"https" || url.scheme() == u"http";
    if (!url.isValid() || !web || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace quillmar::platform
