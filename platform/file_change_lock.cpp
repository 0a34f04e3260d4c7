#include "file_change_lock.h"

#include "platform_error.h"
#include "user_paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmar::platform {

namespace {

// A change holds the lock for a few milliseconds; much longer means a process hangs.
constexpr int kWaitMs = 10000;
// Tried again this often (with a little jitter), so that another process that keeps changing
// the file is caught between its changes.
constexpr int kRetryMs = 5;

} // namespace

FileChangeLock::FileChangeLock(const QString &path)
{
    if (!ensurePrivateDirectory(QFileInfo(path).absolutePath()))
        throw PlatformError("cannot create the folder of " + path.toStdString());
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    m_file = ::open(lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m_file < 0)
        throw PlatformError("cannot lock " + path.toStdString() + " for a change");
    const QDeadlineTimer deadline(kWaitMs);
    while (::flock(m_file, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(m_file);
            throw PlatformError("cannot lock " + path.toStdString() + " for a change");
        }
        QThread::msleep(kRetryMs + QRandomGenerator::global()->bounded(kRetryMs));
    }
}

FileChangeLock::~FileChangeLock()
{
    ::close(m_file);
}

} // namespace quillmar::platform
