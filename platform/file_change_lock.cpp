#include "file_change_lock.h"

#include "platform_error.h"
#include "user_paths.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>

namespace quillmar::platform {

namespace {

// A change holds the lock for a few milliseconds; much longer means a process hangs.
constexpr int kWaitMs = 10000;
// Tried again this often (with a little jitter), not at QLockFile's own slowing pace, under
// which another process that keeps changing the file would never be caught between changes.
constexpr int kRetryMs = 5;

} // namespace

FileChangeLock::FileChangeLock(const QString &path) : m_lock(std::make_unique<QLockFile>(path + QStringLiteral(".lock")))
{
    if (!ensurePrivateDirectory(QFileInfo(path).absolutePath()))
        throw PlatformError("cannot create the folder of " + path.toStdString());
    const QDeadlineTimer deadline(kWaitMs);
    while (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError || deadline.hasExpired())
            throw PlatformError("cannot lock " + path.toStdString() + " for a change");
        QThread::msleep(kRetryMs + QRandomGenerator::global()->bounded(kRetryMs));
    }
}

FileChangeLock::~FileChangeLock() = default;

} // namespace quillmar::platform
