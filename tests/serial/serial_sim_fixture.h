// A test's working directory with stored demo cards and the serial reader simulator
// answering on a pseudo-terminal (its loop on a thread of the test process), reached
// through the link reader-sim/tty; and a serial driver's options pointed at it.
#pragma once

#include "../readersim/sim_folder.h"

#include "serial_reader.h"
#include "serial_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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

class SerialSimTest : public ::testing::Test {
protected:
    // The simulator is started by the test once reader.ini says what it should be.
    void StartSimulator(bool waitForPlug = true)
    {
        m_simulator = std::make_unique<SimulatorThread>();
        if (waitForPlug) {
            ASSERT_TRUE(WaitFor([] { return std::filesystem::is_symlink(kDefaultSimLink); }));
        }
    }

    // Sets reader.ini and gives the simulator time to see it (it looks every 50 ms).
    void Ini(const std::string& lines)
    {
        sim.WriteIni(lines);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    static SerialReaderOptions Options()
    {
        SerialReaderOptions options;
        options.device = kDefaultSimLink;
        options.answerMs = 300;
        options.probeMs = 100;
        options.autoPatterns = {};
        return options;
    }

    SimFolder sim;
    std::unique_ptr<SimulatorThread> m_simulator;
};
