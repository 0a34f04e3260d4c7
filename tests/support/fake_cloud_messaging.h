/*
 * Stands in for the messaging client with outcomes read from public fields at the moment of a
 * call, so a test sets flags and token first and reads what was recorded afterwards.
 */
#pragma once

#include "platform/cloud_messaging.h"

namespace quillmar::test {

// A messaging client whose set-up and token a test decides.
class FakeCloudMessaging final : public platform::CloudMessaging {
public:
    QCoro::Task<> initialize() override
    {
        // In a coroutine the exception is kept in the task and surfaces when that is awaited;
        // setBackgroundMessageHandler is a plain function and throws straight at its caller.
        if (failInitialize)
            throw platform::PlatformError("messaging unavailable");
        initialized = true;
        co_return;
    }

    void setBackgroundMessageHandler(platform::BackgroundMessageHandler handler) override
    {
        if (failHandler)
            throw platform::PlatformError("handler refused");
        backgroundHandler = std::move(handler);
    }

    QCoro::Task<std::optional<QString>> token() override
    {
        // Counted before the failure check, so failed requests count too.
        ++tokenRequests;
        if (failToken)
            throw platform::PlatformError("token unavailable");
        co_return registrationToken;
    }

    bool failInitialize = false;
    bool failHandler = false;
    bool failToken = false;
    std::optional<QString> registrationToken;
    bool initialized = false;
    platform::BackgroundMessageHandler backgroundHandler;
    int tokenRequests = 0;
};

} // namespace quillmar::test
