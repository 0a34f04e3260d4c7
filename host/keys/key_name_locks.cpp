/*
 * Keeps each busy key name in a shared set, so the mutex is held only briefly and not while the
 * key is worked on.
 */
#include "key_name_locks.h"

namespace quillmar::host {

KeyNameLocks::Guard::Guard(KeyNameLocks &locks, std::u16string name) : m_locks(locks), m_name(std::move(name))
{
    std::unique_lock lock(m_locks.m_mutex);
    if (m_locks.m_waiting && m_locks.m_held.contains(m_name))
        m_locks.m_waiting(m_name);
    m_locks.m_released.wait(lock, [this] { return !m_locks.m_held.contains(m_name); });
    m_locks.m_held.insert(m_name);
}

KeyNameLocks::Guard::~Guard()
{
    {
        const std::lock_guard lock(m_locks.m_mutex);
        m_locks.m_held.erase(m_name);
    }
    // Wakes every waiter: they may want different names, so waking one could miss the thread this
    // name concerns.
    m_locks.m_released.notify_all();
}

} // namespace quillmar::host
