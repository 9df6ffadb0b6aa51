// The simulated reader on a serial line: a pseudo-terminal whose other end a station opens
// as its reader's device, through a link (by default reader-sim/tty), answering frames as
// a reader at its rate does, from the cards of reader-sim/ and the keys of reader.ini
// (see README.md beside this file): the plug pulled and put back (Attached, Unplug), the
// reader's rate (Baud), its answer delay, noise between frames, silence and garbage.
#pragma once

#include "readersim/reader_deck.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

constexpr const char* kDefaultSimLink = "reader-sim/tty";

class SerialReaderSim {
public:
    // Told each time the plug goes in (with the terminal's name) or out (empty name).
    using PlugEvent = std::function<void(const std::string& terminal)>;

    explicit SerialReaderSim(std::string linkPath, PlugEvent onPlug = {});
    ~SerialReaderSim();
    SerialReaderSim(const SerialReaderSim&) = delete;
    SerialReaderSim& operator=(const SerialReaderSim&) = delete;

    // Answers until stop is set, looking at reader.ini about every 50 ms. False when the
    // link cannot be made (a file that is no link stands in its place).
    bool Run(const std::atomic<bool>& stop);

private:
    bool PlugIn();
    void PullPlug();
    void AnswerFrames();
    void Answer(std::span<const uint8_t> frame, bool checksumHolds);
    bool Send(std::span<const uint8_t> bytes, unsigned rate);
    std::vector<uint8_t> RandomBytes(size_t count, bool avoidPreamble);

    const std::string m_linkPath;
    const PlugEvent m_onPlug;
    ReaderDeck m_deck;
    int m_master = -1;
    int m_slave = -1; // held, so the line stays up between the station's opens
    bool m_plugged = false; // the link leads to the terminal
    bool m_pulledDuringRead = false; // stays out until Unplug=read is taken away
    std::vector<uint8_t> m_received;
    std::mt19937 m_random{2025};
};
