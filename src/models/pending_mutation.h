#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace quillmar {

// A boolean for pushEnabled and requireBiometric, a text for displayName.
using AccountFieldValue = std::variant<bool, QString>;

// An edit of one account field that the server has not confirmed yet.
struct PendingMutation {
    AccountFieldValue value;
    bool inFlight = false;              // the value is being sent
    std::optional<QString> error{};     // the last send failed

    PendingMutation copyWith(bool newInFlight, std::optional<QString> newError) const
    {
        return PendingMutation{value, newInFlight, std::move(newError)};
    }

    friend bool operator==(const PendingMutation &, const PendingMutation &) = default;
};

} // namespace quillmar
