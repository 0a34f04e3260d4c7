/*
 * Names the program's per-user folders without creating them; creation is a separate step through
 * ensurePrivateDirectory.
 */
#include "user_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quillmar::platform {

namespace {
const QString kFolder = QStringLiteral("Quillmar");
}

QString userDataDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(kFolder);
}

QString userConfigDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(kFolder);
}

bool ensurePrivateDirectory(const QString &path)
{
    // mkpath also succeeds for a folder that exists, so the permissions below are applied to old
    // folders as well.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace quillmar::platform
