#include "unavailable_user_verification.h"

namespace quillmar::platform {

QCoro::Task<bool> UnavailableUserVerification::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> UnavailableUserVerification::authenticate(QString, UserVerificationOptions)
{
    throw UserVerificationError(UserVerificationErrorKind::noHardware, "no user verification on this computer");
    co_return false;   // makes this a coroutine, so the error reaches the caller where it awaits
}

} // namespace quillmar::platform
