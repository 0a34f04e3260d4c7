/*
 * Answers the support probe and the prompt from two separately set outcomes, and keeps the last
 * prompt's reason and options for a test to check.
 */
#pragma once

#include "platform/user_verification.h"

#include <exception>
#include <optional>
#include <variant>

namespace quillmar::test {

// User verification that answers as told: a boolean, or an exception thrown from the task.
class FakeUserVerification final : public platform::UserVerification {
public:
    using Outcome = std::variant<bool, std::exception_ptr>;

    QCoro::Task<bool> isDeviceSupported() override
    {
        co_return answer(probeOutcome);
    }

    QCoro::Task<bool> authenticate(QString reason, platform::UserVerificationOptions options) override
    {
        // Recorded before the outcome is looked at, so both are there even when the prompt throws.
        lastReason = std::move(reason);
        lastOptions = options;
        co_return answer(promptOutcome);
    }

    Outcome probeOutcome = true;
    Outcome promptOutcome = true;
    std::optional<QString> lastReason;
    std::optional<platform::UserVerificationOptions> lastOptions;

private:
    static bool answer(const Outcome &outcome)
    {
        // The stored pointer must not be null, since rethrowing a null exception_ptr is undefined
        // behaviour.
        if (const auto *failure = std::get_if<std::exception_ptr>(&outcome))
            std::rethrow_exception(*failure);
        return std::get<bool>(outcome);
    }
};

} // namespace quillmar::test
