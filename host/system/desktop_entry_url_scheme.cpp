#include "desktop_entry_url_scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace quillmar::host {
namespace {

// A path with a line break could add lines of its own to the entry.
bool isUsablePath(const QString &path)
{
    return QFileInfo(path).isAbsolute()
        && std::none_of(path.cbegin(), path.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

DesktopEntryUrlScheme::DesktopEntryUrlScheme(QString programPath) : m_programPath(std::move(programPath)) {}

QString DesktopEntryUrlScheme::entryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("applications/quillmar-url-handler.desktop"));
}

QString DesktopEntryUrlScheme::execLine(const QString &programPath)
{
    // Inside a quoted argument these four are escaped with a backslash; the value's own
    // escaping then doubles every backslash, and a literal percent sign is written twice.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + QStringLiteral("\" %u");
}

void DesktopEntryUrlScheme::registerUrlProtocol()
{
    if (!isUsablePath(m_programPath))
        return;
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return;

    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillmar\n"
                                         "Exec=%1\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n"
                                         "MimeType=x-scheme-handler/quillmar;\n")
                              .arg(execLine(m_programPath));
    const QByteArray contents = entry.toUtf8();
    // Written (and synced to disk) only when it changed: not on every start.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == contents.size() && current.readAll() == contents)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(contents);
    file.commit();
}

} // namespace quillmar::host
