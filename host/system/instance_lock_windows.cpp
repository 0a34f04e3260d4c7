#include "instance_lock.h"

#include <windows.h>

namespace quillmar::host {

InstanceLock::InstanceLock(std::filesystem::path path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    if (m_file != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_file));
}

bool InstanceLock::tryLock()
{
    if (m_file != -1)
        return true;
    // Opened without sharing: no other process can open the file while this one holds it.
    const HANDLE file = CreateFileW(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    m_file = reinterpret_cast<std::intptr_t>(file);
    return true;
}

} // namespace quillmar::host
