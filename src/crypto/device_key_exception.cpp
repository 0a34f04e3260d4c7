/*
 * Gives each kind of device key failure a fixed name and composes the exception's full text from
 * that name and the message, once, at construction.
 */
#include "crypto/device_key_exception.h"

namespace quillmar {

QString deviceKeyFailureName(DeviceKeyFailure failure)
{
    switch (failure) {
    case DeviceKeyFailure::platform:
        return QStringLiteral("platform");
    case DeviceKeyFailure::keyMissing:
        return QStringLiteral("keyMissing");
    case DeviceKeyFailure::keyInvalidated:
        return QStringLiteral("keyInvalidated");
    case DeviceKeyFailure::userCancelled:
        return QStringLiteral("userCancelled");
    case DeviceKeyFailure::unavailable:
        return QStringLiteral("unavailable");
    }
    // Reached only by a value outside the enum, such as one cast from a number; it reads as
    // "platform".
    return QStringLiteral("platform");
}

// toString() runs while the object is still being built and reads the other two members, so the
// class must declare both before m_what.
DeviceKeyException::DeviceKeyException(DeviceKeyFailure failure, QString message)
    : m_failure(failure), m_message(std::move(message)), m_what(toString().toStdString())
{
}

QString DeviceKeyException::toString() const
{
    return QStringLiteral("DeviceKeyException(") + deviceKeyFailureName(m_failure) + QStringLiteral(": ") + m_message
        + u')';
}

} // namespace quillmar
