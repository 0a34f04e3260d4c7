/*
 * Asks the platform's verification component whether it can check the user and, on request, has it
 * do so, turning answers and exceptions into two small enums. refresh runs probe and authenticate
 * prompts; neither stores its result, so a caller that wants to remember it must keep it. The
 * component is held by reference and must outlive this object and its running tasks.
 */
#include "security/biometrics.h"

#include "platform/platform_error.h"

namespace quillmar {

using platform::UserVerificationErrorKind;

namespace {

// Separates "cannot happen here now" from "was tried and refused". A kind without a case of its
// own ends as failed, just as other does.
BiometricResult resultOf(UserVerificationErrorKind kind)
{
    switch (kind) {
    case UserVerificationErrorKind::noCredential:
    case UserVerificationErrorKind::notEnrolled:
    case UserVerificationErrorKind::noHardware:
    case UserVerificationErrorKind::hardwareUnavailable:
    case UserVerificationErrorKind::noUserInterface:
        return BiometricResult::unavailable;
    case UserVerificationErrorKind::other:
        break;
    }
    return BiometricResult::failed;
}

} // namespace

QString biometricLabel(BiometricKind kind)
{
    switch (kind) {
    case BiometricKind::faceId:
        return QStringLiteral("Face ID");
    case BiometricKind::touchId:
        return QStringLiteral("Touch ID");
    case BiometricKind::fingerprint:
        return QStringLiteral("Fingerprint");
    case BiometricKind::faceUnlock:
        return QStringLiteral("Face unlock");
    case BiometricKind::windowsHello:
        return QStringLiteral("Windows Hello");
    case BiometricKind::none:
        return QStringLiteral("Device passcode");
    }
    return {};
}

Biometrics::Biometrics(platform::UserVerification &component)
    : m_component(component)
{
}

QCoro::Task<BiometricKind> Biometrics::refresh()
{
    auto probing = probe();
    co_return co_await std::move(probing);
}

QCoro::Task<BiometricKind> Biometrics::probe()
{
    // The handlers are empty on purpose of control flow: each of the three exceptions falls
    // through to the shared none below, so a failed question looks the same as an unsupported
    // device.
    try {
        auto asking = m_component.isDeviceSupported();
        const bool supported = co_await std::move(asking);
        co_return supported ? BiometricKind::windowsHello : BiometricKind::none;
    } catch (const platform::UserVerificationError &) {
    } catch (const platform::PlatformError &) {
    } catch (const platform::UserVerificationMissing &) {
    }
    // A component that cannot even answer the question offers nothing.
    co_return BiometricKind::none;
}

QCoro::Task<BiometricResult> Biometrics::authenticate(QString reason)
{
    const platform::UserVerificationOptions options{
        .showErrorDialogs = false,
        .sticky = true,
        .sensitiveTransaction = true,
        .allowNonBiometric = true,
    };
    try {
        auto prompting = m_component.authenticate(std::move(reason), options);
        const bool verified = co_await std::move(prompting);
        // An answer of false is a refusal, not an error. Only the exceptions below can lead to
        // unavailable, so noHardware gives unavailable while a PlatformError gives failed.
        co_return verified ? BiometricResult::success : BiometricResult::failed;
    } catch (const platform::UserVerificationError &error) {
        co_return resultOf(error.kind());
    } catch (const platform::PlatformError &) {
        co_return BiometricResult::failed;
    } catch (const platform::UserVerificationMissing &) {
        co_return BiometricResult::unavailable;
    }
}

} // namespace quillmar
