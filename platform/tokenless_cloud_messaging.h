#pragma once

#include "cloud_messaging.h"

namespace quillmar::platform {

// Cloud messaging as on a desktop without it: setting up succeeds and no token is ever
// given, so requests arrive through the host's push channel only.
class TokenlessCloudMessaging final : public CloudMessaging {
public:
    QCoro::Task<> initialize() override;
    // No message is ever delivered here, so the handler is not kept.
    void setBackgroundMessageHandler(BackgroundMessageHandler handler) override;
    QCoro::Task<std::optional<QString>> token() override;
};

} // namespace quillmar::platform
