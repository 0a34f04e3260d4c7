#pragma once

#include <QString>

namespace quillmar::platform {

// Keeps a change to a file to one process at a time: a lock on a file beside it, held while the
// change re-reads the file, applies itself and replaces the file. Two instances of the
// program (or a program and a helper) then never lose each other's writes. The lock costs no
// write to the disk, and the system lets go of it when a process ends without letting go.
class FileChangeLock {
public:
    // Waits a short while for another process's change; throws PlatformError when the lock
    // cannot be had.
    explicit FileChangeLock(const QString &path);
    ~FileChangeLock();

    FileChangeLock(const FileChangeLock &) = delete;
    FileChangeLock &operator=(const FileChangeLock &) = delete;

private:
    int m_file = -1;
};

} // namespace quillmar::platform
