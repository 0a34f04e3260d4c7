#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillmar::host {

// Counts the threads at work for an owner, so that the owner can wait for the last of them
// before it goes: no worker outlives the program's window and application.
class RunningWorkers {
public:
    RunningWorkers() = default;
    RunningWorkers(const RunningWorkers &) = delete;
    RunningWorkers &operator=(const RunningWorkers &) = delete;

    // Held by a worker for as long as it runs; the count drops when the last copy goes.
    std::shared_ptr<void> enter();
    void waitUntilNoneRuns();

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    int m_running = 0;
};

} // namespace quillmar::host
