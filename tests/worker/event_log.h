// One ordered log of what the worker did: reader calls, waits and window calls, so a
// test can check their order and the polling rhythm in one list.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class EventLog {
public:
    void Add(std::string event)
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(std::move(event));
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_events.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_events;
};
