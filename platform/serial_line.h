// A serial line to a card reader: a tty device opened raw, 8 data bits, no parity, one
// stop bit, at one of the reader's rates; every read and write ends by a deadline, and a
// failure says what the operator can act on (device missing, no permission, in use by
// another program, unplugged, silent).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using LineClock = std::chrono::steady_clock;

enum class LineError {
    None,
    Missing,      // no such device (or no hardware behind it)
    NoPermission, // the user may not open it (not in the group that owns it)
    Busy,         // another program holds it
    NotSerial,    // the path is no serial device
    Unplugged,    // the device went away while open
    Timeout,      // nothing came by the deadline
};

// Waits until bytes can be read from the descriptor or the deadline passes, and appends
// what is there. None when bytes came, Timeout when none did, Unplugged when the other end
// hung up.
LineError ReadAvailable(int fd, std::vector<uint8_t>& into, LineClock::time_point deadline);

// Writes every byte by the deadline (Timeout when the line would not take them).
LineError WriteAll(int fd, std::span<const uint8_t> bytes, LineClock::time_point deadline);

// Whether a rate is one the line can be set to here.
bool IsLineRate(unsigned rate);

// The rate a tty's settings hold, 0 when it is none of the reader's rates.
unsigned LineRateOf(int fd);

// Raw 8N1 settings at a rate, no flow control, kept on close (no hang-up). False when the
// descriptor is no tty or refuses them.
bool MakeRawLine(int fd, unsigned rate);

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the device (without becoming its controlling terminal), locks it exclusively
    // and sets it raw at the rate; pending bytes are dropped.
    LineError Open(const std::string& path, unsigned rate);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    bool SetRate(unsigned rate);
    unsigned Rate() const { return m_rate; }

    // Drops bytes that came before a command, so an answer is never taken from an earlier one.
    void DropInput();
    LineError Write(std::span<const uint8_t> bytes, LineClock::time_point deadline);
    LineError Read(std::vector<uint8_t>& into, LineClock::time_point deadline);

private:
    int m_fd = -1;
    unsigned m_rate = 0;
    std::string m_path;
};
