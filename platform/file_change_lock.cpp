#include "file_change_lock.h"

#include "platform_error.h"
#include "user_paths.h"

#include <QFileInfo>
#include <QLockFile>

namespace quillmar::platform {

namespace {

// A change holds the lock for a few milliseconds; much longer means a process hangs.
constexpr int kWaitMs = 2000;

} // namespace

FileChangeLock::FileChangeLock(const QString &path) : m_lock(std::make_unique<QLockFile>(path + QStringLiteral(".lock")))
{
    if (!ensurePrivateDirectory(QFileInfo(path).absolutePath()))
        throw PlatformError("cannot create the folder of " + path.toStdString());
    if (!m_lock->tryLock(kWaitMs))
        throw PlatformError("cannot lock " + path.toStdString() + " for a change");
}

FileChangeLock::~FileChangeLock() = default;

} // namespace quillmar::platform
