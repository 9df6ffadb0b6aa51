// The serial reader simulator's loop on a thread of the calling process, for tests and the
// benchmark, and a bounded wait for a condition.
#pragma once

#include "readersim/serial_sim.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Polls until the probe holds or the time is up.
inline bool WaitFor(const std::function<bool()>& probe, int ms = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!probe()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SimulatorThread {
public:
    explicit SimulatorThread(std::string link = kDefaultSimLink) : m_sim(std::move(link))
    {
        m_thread = std::thread([this] { m_sim.Run(m_stop); });
    }
    ~SimulatorThread()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    SerialReaderSim m_sim;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

