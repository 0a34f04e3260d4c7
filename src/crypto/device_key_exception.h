#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quillmar {

enum class DeviceKeyFailure {
    platform,         // the host or the plug-in failed or answered badly
    keyMissing,
    keyInvalidated,   // the Windows Hello key can no longer be used
    userCancelled,    // the user or the system cancelled the verification
    unavailable,      // Windows Hello cannot be used on this computer now
};

QString deviceKeyFailureName(DeviceKeyFailure failure);

// A key operation failed. Its text form is "DeviceKeyException(<failure>: <message>)".
class DeviceKeyException : public std::exception {
public:
    DeviceKeyException(DeviceKeyFailure failure, QString message);

    DeviceKeyFailure failure() const { return m_failure; }
    const QString &message() const { return m_message; }
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    DeviceKeyFailure m_failure;
    QString m_message;
    std::string m_what;
};

} // namespace quillmar
