#pragma once

#include "link_hand_over.h"

namespace quillmar::host {

// Hands the start's link to a running instance through the deep-link plug-in's local socket.
class LocalSocketLinkHandOver final : public LinkHandOver {
public:
    bool handOverToRunningInstance() override;
};

} // namespace quillmar::host
