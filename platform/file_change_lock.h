#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace quillmar::platform {

// Keeps a change to a file to one process at a time: a lock file beside it, held while the
// change re-reads the file, applies itself and replaces the file. Two instances of the
// program (or a program and a helper) then never lose each other's writes.
class FileChangeLock {
public:
    // Waits a short while for another process's change; throws PlatformError when the lock
    // cannot be had.
    explicit FileChangeLock(const QString &path);
    ~FileChangeLock();

    FileChangeLock(const FileChangeLock &) = delete;
    FileChangeLock &operator=(const FileChangeLock &) = delete;

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace quillmar::platform
