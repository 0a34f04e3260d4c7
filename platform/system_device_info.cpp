#include "system_device_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace quillmar::platform {

namespace {

// An os-release file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxOsReleaseBytes = 64 * 1024;

// A value as the shell would read it: quotes removed, and in double quotes the escapes of
// the characters that are special there.
QString unquote(const QString &value)
{
    if (value.size() < 2 || value.front() != value.back())
        return value;
    const QChar quote = value.front();
    const QString inner = value.mid(1, value.size() - 2);
    if (quote == u'\'')
        return inner;
    if (quote != u'"')
        return value;
    QString text;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'\\' && i + 1 < inner.size() && QStringLiteral("\\\"$`").contains(inner[i + 1]))
            ++i;
        text.append(inner[i]);
    }
    return text;
}

std::optional<QHash<QString, QString>> readOsRelease(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxOsReleaseBytes)
        return std::nullopt;
    static const QRegularExpression assignment(QStringLiteral("^([A-Z0-9_]+)=(.*)$"));
    QHash<QString, QString> fields;
    for (const QString &line : QString::fromUtf8(file.read(kMaxOsReleaseBytes)).split(u'\n')) {
        const auto match = assignment.match(line.trimmed());
        if (match.hasMatch())
            fields.insert(match.captured(1), unquote(match.captured(2)));
    }
    return fields;
}

} // namespace

SystemDeviceInfo::SystemDeviceInfo(QStringList osReleasePaths) : m_osReleasePaths(std::move(osReleasePaths)) {}

std::optional<QString> SystemDeviceInfo::computerName()
{
    return QSysInfo::machineHostName();
}

std::optional<OsVersion> SystemDeviceInfo::osVersion()
{
    for (const QString &path : m_osReleasePaths) {
        const auto fields = readOsRelease(path);
        if (!fields)
            continue;
        // Defaults and the fallback for rolling releases as os-release defines them.
        return OsVersion{
            fields->value(QStringLiteral("NAME"), QStringLiteral("Linux")),
            fields->value(QStringLiteral("VERSION_ID"), fields->value(QStringLiteral("BUILD_ID"))),
            QSysInfo::kernelVersion(),
        };
    }
    return std::nullopt;
}

std::optional<QString> SystemDeviceInfo::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

} // namespace quillmar::platform
