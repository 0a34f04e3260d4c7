#pragma once

#include "platform/user_verification.h"

#include <QCoroTask>
#include <QString>

namespace quillmar {

// The kind of local verification the computer offers. The probe here only ever produces
// windowsHello and none; the positions are fixed because the screens choose icons by them.
enum class BiometricKind {
    faceId = 0,
    touchId = 1,
    fingerprint = 2,
    faceUnlock = 3,
    windowsHello = 4,
    none = 5,
};

// The user-facing name of a kind, as in "Use " + label.
QString biometricLabel(BiometricKind kind);

enum class BiometricResult {
    success,
    failed,        // the user did not verify: cancelled, wrong finger, any refusal
    unavailable,   // verification cannot happen on this computer now
};

// The program's one road to local user verification.
class Biometrics {
public:
    explicit Biometrics(platform::UserVerification &component);

    QCoro::Task<BiometricKind> refresh();
    QCoro::Task<BiometricResult> authenticate(QString reason);

private:
    QCoro::Task<BiometricKind> probe();

    platform::UserVerification &m_component;
};

} // namespace quillmar
