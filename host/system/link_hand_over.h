#pragma once

namespace quillmar::host {

// Hands this start's link to an instance of the program that is already running.
class LinkHandOver {
public:
    virtual ~LinkHandOver() = default;

    // True when another instance runs and has received the link: this process must end.
    virtual bool handOverToRunningInstance() = 0;
};

} // namespace quillmar::host
