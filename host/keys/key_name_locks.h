#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace quillmar::host {

// Lets one thread at a time work on a key name; other names go on in parallel.
class KeyNameLocks {
public:
    using WaitObserver = std::function<void(const std::u16string &name)>;

    class Guard {
    public:
        Guard(KeyNameLocks &locks, std::u16string name);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        KeyNameLocks &m_locks;
        std::u16string m_name;
    };

    // `waiting` is told, on the waiting thread, whenever a thread has to wait for a name that
    // another holds; it must not lock a name itself.
    explicit KeyNameLocks(WaitObserver waiting = {}) : m_waiting(std::move(waiting)) {}

    // Waits until no other guard holds the name.
    [[nodiscard]] Guard lock(std::u16string name) { return Guard(*this, std::move(name)); }

private:
    const WaitObserver m_waiting;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::set<std::u16string> m_held;
};

} // namespace quillmar::host
