// A test's working directory with stored demo cards and the serial reader simulator
// answering on a pseudo-terminal (its loop on a thread of the test process), reached
// through the link reader-sim/tty; and a serial driver's options pointed at it.
#pragma once

#include "../readersim/sim_folder.h"

#include "tamsik/serial_reader.h"
#include "simulator_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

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
