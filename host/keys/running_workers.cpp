/*
 * Counts workers through shared pointers that carry no object, only a deleter that lowers the
 * count.
 */
#include "running_workers.h"

namespace quillmar::host {

std::shared_ptr<void> RunningWorkers::enter()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_running;
    }
    return std::shared_ptr<void>(nullptr, [this](void *) {
        const std::lock_guard lock(m_mutex);
        --m_running;
        // Notified under the lock, so the waiter cannot see 0 and let its owner destroy the
        // condition variable during this call.
        m_left.notify_all();
    });
}

void RunningWorkers::waitUntilNoneRuns()
{
    std::unique_lock lock(m_mutex);
    m_left.wait(lock, [this] { return m_running == 0; });
}

} // namespace quillmar::host
