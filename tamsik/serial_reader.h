// The station's own driver for a card reader on a serial line (a native port or a USB
// serial bridge): the reader's frame protocol over a tty, every call ended by a deadline,
// and what went wrong in the operator's words. One read is find, select, read.
#pragma once

#include "platform/reader_frame.h"
#include "platform/serial_line.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr const char* kAutoDevice = "auto";

struct SerialReaderOptions {
    std::string device = kAutoDevice; // a device path, or "auto"
    unsigned baud = kDefaultLineRate;
    // What "auto" tries, in this order; the first device whose reader answers the status
    // command is kept.
    std::vector<std::string> autoPatterns = {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"};
    int answerMs = 1000; // how long the reader may think before it answers
    int probeMs = 200;   // the same for the status command that looks for a reader
};

// Results of the line itself, all below 10 as the read cycle takes a failed connection.
constexpr int kLineOpenFailed = 1; // no such device, no permission, in use, not a tty
constexpr int kLineNoAnswer = 2;
constexpr int kLineGarbage = 3;    // bytes came, but no answer frame
constexpr int kLineWrongRate = 4;  // the reader answers at another rate
constexpr int kLineUnplugged = 5;

// What the last call found.
enum class SerialState {
    Ready,
    NoDevice,
    NoPermission,
    Busy,
    NotSerial,
    NoAnswer,
    Garbage,
    WrongRate,
    Unplugged,
    ReaderStatus, // the reader answered with a status that stops the read
};

// One command's outcome: an answer (result is its SW3), or a line result.
struct Exchanged {
    bool answered = false;
    int result = kLineNoAnswer;
    ReaderReply reply;
};

struct CardData {
    std::vector<uint8_t> text;  // the text block, at most 256 bytes
    std::vector<uint8_t> photo; // the compressed photo, at most 1024 bytes
};

class SerialReader {
public:
    explicit SerialReader(SerialReaderOptions options);

    // Opens the line (for "auto", first finds the device whose reader answers): 0x90 or a
    // line result. Every call below opens the line itself when it is closed.
    int Open();
    void Close();

    // 0x90 with the module's number. Without an answer it looks for the reader at the
    // other rates, so a wrong rate is named as such.
    int ModuleNumber(std::vector<uint8_t>& number);
    int FindCard(std::vector<uint8_t>& info);   // 0x9F with 4 bytes of the card, 0x80 for none
    int SelectCard(std::vector<uint8_t>& info); // 0x90 with 8 bytes
    int ReadCard(CardData& card);               // 0x90
    // Any command and its answer; the answer must carry at most longestData bytes.
    Exchanged Exchange(ReaderCommand command, std::span<const uint8_t> data, size_t longestData);

    // The reader's rate as the baud-rate calls give it: 0x90 and the rate at which it
    // answers (the configured one tried first); kSdtBaudOpenFailed when the line cannot be
    // opened; kSdtBaudLinkUnusable when it answers at no rate.
    int CurrentRate(unsigned& rate);
    // Sets the reader's rate from current to wanted: 0x90; kSdtBaudMismatch when the reader
    // does not answer at current but at another rate; kSdtBaudTimeout when it answers at
    // none or does not take the command; kSdtBaudOpenFailed when the line cannot be opened.
    int SetRate(unsigned current, unsigned wanted);

    SerialState State() const { return m_state; }
    // The state in the operator's words (UTF-8); empty while the reader answers as it should.
    std::string StateText() const;
    // The device in use or last used ("auto" until one is found).
    const std::string& DevicePath() const { return m_path; }

private:
    // The command's first answer that fits it: with the status it succeeds with, at least
    // okData bytes; with any status, at most longestData. Answers that do not fit (a late
    // answer to an earlier command) are passed over like noise.
    Exchanged Transact(ReaderCommand command, std::span<const uint8_t> data, uint8_t okStatus, size_t okData,
                       size_t longestData, int answerMs);
    // A reader answers the status command at the line's present rate.
    bool Answers();
    int OpenAt(const std::string& path, unsigned rate);
    int FindAutoDevice();
    // The first rate besides the line's at which the reader answers, 0 for none; the line
    // is left at its own rate.
    unsigned FindOtherRate();
    int Fail(LineError error);
    int Fail(SerialState state, int result);
    // The result of an exchange; an answer other than success or one of the usual ones
    // (no card, select failed) becomes the reader's state.
    int Answered(const Exchanged& answer, uint8_t okStatus, int usual = -1);

    SerialReaderOptions m_options;
    SerialLine m_line;
    std::string m_path;      // the device opened, or to open
    bool m_autoFound = false; // "auto" has found m_path and keeps it until it fails
    bool m_answeredBefore = false; // a reader has answered: a device gone since is unplugged
    SerialState m_state = SerialState::Ready;
    uint8_t m_status = 0;    // ReaderStatus: the reader's SW3
    unsigned m_otherRate = 0; // WrongRate: the rate the reader answers at
};
