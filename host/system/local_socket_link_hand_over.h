#pragma once

#include "link_hand_over.h"

#include <memory>

namespace quillmar::host {

class InstanceLock;

// One instance per user: the instance holds a lock beside the deep-link plug-in's socket for
// its whole life, and a later start hands its link (or, without one, the wish to see the
// window) to it through that socket.
class LocalSocketLinkHandOver final : public LinkHandOver {
public:
    LocalSocketLinkHandOver();
    ~LocalSocketLinkHandOver() override;

    Outcome handOverToRunningInstance() override;

private:
    std::unique_ptr<InstanceLock> m_instanceLock;
};

} // namespace quillmar::host
