#pragma once

#include "user_verification.h"

namespace quillmar::platform {

// This computer offers no user verification: nothing is supported and every prompt fails
// as if there were no hardware, so it can never verify anyone by itself.
class UnavailableUserVerification final : public UserVerification {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString reason, UserVerificationOptions options) override;
};

} // namespace quillmar::platform
