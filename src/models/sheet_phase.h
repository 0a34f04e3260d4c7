#pragma once

namespace quillmar {

// The phase of the open request. The sheet branches on the order, so it is fixed.
enum class SheetPhase {
    fetching = 0,     // the request is being fetched, or nothing is open
    ready = 1,        // shown and answerable
    verifying = 2,    // the Windows Hello key is signing (the user is verifying)
    submitting = 3,   // the device key is signing, or the answer is being sent
    done = 4,         // the request has an outcome
    error = 5,        // fetching failed, or the request cannot be answered
};

} // namespace quillmar
