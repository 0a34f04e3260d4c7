/*
 * Reads and replaces whole files, turning a failure to open or write into a PlatformError. New
 * contents go to a temporary file, which only the final commit puts in the target's place.
 */
#include "private_file.h"

#include "platform_error.h"
#include "user_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quillmar::platform {

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

void writePrivateFile(const QString &path, const QByteArray &contents)
{
    // QSaveFile makes its temporary file in the target's folder, so that folder must exist before
    // the open.
    if (!ensurePrivateDirectory(QFileInfo(path).absolutePath()))
        throw PlatformError("cannot create the folder of " + path.toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    // Narrow the temporary file before anything secret is written to it.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(contents) != contents.size()
        || !file.commit()) {
        // The temporary file is discarded and the target keeps its earlier contents.
        file.cancelWriting();
        throw PlatformError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
}

} // namespace quillmar::platform
