/*
 * Reads the device name and version texts from the platform on first use and answers later calls
 * from the stored copies, so a later change in the platform's answers does not show for the life
 * of the object.
 */
#include "enrollment/device_identity.h"

namespace quillmar {
namespace {

// Windows 11 kept the version record of Windows 10; its builds start here.
constexpr int firstWindows11Build = 22000;

} // namespace

DeviceIdentity::DeviceIdentity(platform::DeviceInfo &deviceInfo) : m_deviceInfo(deviceInfo) {}

QCoro::Task<QString> DeviceIdentity::defaultName()
{
    if (!m_name) {
        const QString name = m_deviceInfo.computerName().value_or(QStringLiteral("Windows PC")).trimmed();
        // A computer name of only spaces trims to empty and ends up here.
        m_name = name.isEmpty() ? QStringLiteral("Mobile device") : name;
    }
    co_return QString(*m_name);   // a copy: QCoro moves from a non-const lvalue it is given
}

QCoro::Task<DeviceDetails> DeviceIdentity::details()
{
    if (!m_details) {
        const auto os = m_deviceInfo.osVersion();
        m_details = DeviceDetails{
            .appVersion = m_deviceInfo.appVersion(),
            .deviceModel = std::nullopt,
            .osVersion = os ? std::optional(describeOs(*os)) : std::nullopt,
        };
    }
    co_return DeviceDetails(*m_details);
}

QString DeviceIdentity::describeOs(const platform::OsVersion &os)
{
    QString product = os.productName;
    bool numeric = false;
    const int build = os.buildNumber.trimmed().toInt(&numeric);
    // Build 22631 is at least 22000, so "Windows 10 Pro" becomes "Windows 11 Pro"; build 19045, or
    // a text that is no number, leaves the name alone.
    if (numeric && build >= firstWindows11Build)
        product.replace(QLatin1String("10"), QLatin1String("11"));
    return product + u' ' + os.displayVersion + QLatin1String(" (") + os.buildNumber + u')';
}

} // namespace quillmar
