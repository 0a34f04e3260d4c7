#pragma once

namespace quillmar::host {

// Hands this start to an instance of the program that is already running.
class LinkHandOver {
public:
    enum class Outcome {
        noOtherInstance,   // this start is the one instance: it goes on
        handedOver,        // a running instance took the start's link or came to the front
        unanswered,        // an instance runs but did not answer: this start must not go on
    };

    virtual ~LinkHandOver() = default;

    virtual Outcome handOverToRunningInstance() = 0;
};

} // namespace quillmar::host
