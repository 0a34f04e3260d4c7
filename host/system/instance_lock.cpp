/*
 * Keeps the lock as an open descriptor in m_file, which is also the mark that it is held, so
 * closing it lets go.
 */
#include "instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmar::host {

InstanceLock::InstanceLock(std::filesystem::path path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    if (m_file != -1)
        ::close(int(m_file));
}

bool InstanceLock::tryLock()
{
    if (m_file != -1)
        return true;
    // Without O_CLOEXEC a started child program would inherit the descriptor and could keep the
    // lock alive.
    const int file = ::open(m_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    int locked;
    do {
        locked = ::flock(file, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(file);
        return false;
    }
    m_file = file;
    return true;
}

} // namespace quillmar::host
