#pragma once

#include "platform/url_launcher.h"

#include <QList>

namespace quillmar::test {

// Records every URL it is asked to open and answers as the test says.
class FakeUrlLauncher final : public platform::UrlLauncher {
public:
    bool openUrl(const QUrl &url) override
    {
        requested.append(url);
        return opens;
    }

    QList<QUrl> requested;
    bool opens = true;
};

} // namespace quillmar::test
