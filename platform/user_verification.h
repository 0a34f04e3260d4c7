#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>
#include <string>

namespace quillmar::platform {

// How the prompt of the user-verification component behaves.
struct UserVerificationOptions {
    bool showErrorDialogs = false;
    // The prompt stays up when the program loses and regains the foreground.
    bool sticky = false;
    bool sensitiveTransaction = false;
    // Credentials other than biometrics, such as the Windows Hello PIN, may verify.
    bool allowNonBiometric = false;
};

// Why the component could not verify the user.
enum class UserVerificationErrorKind {
    noCredential,
    notEnrolled,
    noHardware,
    hardwareUnavailable,
    noUserInterface,
    other,
};

// The component refused to verify for a reason of its own kinds.
class UserVerificationError : public std::runtime_error {
public:
    UserVerificationError(UserVerificationErrorKind kind, const std::string &message)
        : std::runtime_error(message), m_kind(kind)
    {
    }

    UserVerificationErrorKind kind() const { return m_kind; }

private:
    UserVerificationErrorKind m_kind;
};

// Nothing answers for the component: its native side is not registered.
class UserVerificationMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Local user verification (Windows Hello on Windows). Besides the errors above, either
// operation may throw PlatformError when the component's native side reports a failure.
class UserVerification {
public:
    virtual ~UserVerification() = default;

    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // True when the user verified, false when they did not (cancelled, refused).
    virtual QCoro::Task<bool> authenticate(QString reason, UserVerificationOptions options) = 0;
};

} // namespace quillmar::platform
