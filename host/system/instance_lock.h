#pragma once

#include <cstdint>
#include <filesystem>

namespace quillmar::host {

// Held by one process at a time for as long as it lives: a lock on a file that is never
// written, which the system lets go when the process ends, however it ends. Taking it costs
// no write to the disk.
class InstanceLock {
public:
    explicit InstanceLock(std::filesystem::path path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this process holds the lock, already or from now on; false while another holds
    // it or when the file cannot be opened.
    bool tryLock();

private:
    std::filesystem::path m_path;
    // The open file that holds the lock: a descriptor here, a handle on Windows; -1 for none.
    std::intptr_t m_file = -1;
};

} // namespace quillmar::host
