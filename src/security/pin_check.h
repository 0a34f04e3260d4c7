#pragma once

#include <QDateTime>

#include <variant>

namespace quillmar {

// The PIN is right, or no PIN is set.
struct PinOk {
    friend bool operator==(const PinOk &, const PinOk &) = default;
};

// Wrong; that many more wrong PINs are allowed before a wait (4 down to 1).
struct PinWrong {
    int triesLeft = 0;
    friend bool operator==(const PinWrong &, const PinWrong &) = default;
};

// No PIN is accepted before this local time.
struct PinWait {
    QDateTime until;
    friend bool operator==(const PinWait &, const PinWait &) = default;
};

using PinCheck = std::variant<PinOk, PinWrong, PinWait>;

} // namespace quillmar
