#pragma once

#include "platform/deep_links.h"
#include "platform/platform_error.h"

namespace quillmar::test {

// Deep links a test hands in: a start link, later links sent on demand, and a start link
// that can be made to fail.
class FakeDeepLinks final : public platform::DeepLinks {
public:
    std::optional<QString> initialLink() override
    {
        ++initialLinkRequests;
        if (failInitialLink)
            throw platform::PlatformError("start link unreadable");
        return startLink;
    }

    void send(const QString &link) { emit linkReceived(link); }

    std::optional<QString> startLink;
    bool failInitialLink = false;
    int initialLinkRequests = 0;
};

} // namespace quillmar::test
