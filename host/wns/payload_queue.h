#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace quillmar::host::wns {

// Push payloads waiting for their receiver, oldest first. Bounded: when full, the oldest is
// dropped, so a receiver that never comes cannot make it grow without end.
class PayloadQueue {
public:
    static constexpr std::size_t kCapacity = 100;

    void push(std::string payload)
    {
        if (m_items.size() == kCapacity)
            m_items.pop_front();
        m_items.push_back(std::move(payload));
    }

    std::deque<std::string> takeAll() { return std::exchange(m_items, {}); }
    void clear() { m_items.clear(); }

private:
    std::deque<std::string> m_items;
};

} // namespace quillmar::host::wns
