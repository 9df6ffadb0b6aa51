// The card reader's serial frames: building a command or an answer, and finding frames in
// a stream of bytes that may hold noise, unfinished frames and several frames at once.
// Pure functions, no I/O.
//
//   host to reader:  AA AA AA 96 69 | LEN (2 bytes, big-endian) | CMD PARA DATA... | CHK
//   reader to host:  AA AA AA 96 69 | LEN | SW1 SW2 SW3 DATA...                    | CHK
//
// LEN counts every byte after itself, the checksum included; CHK is the XOR of LEN and
// the bytes between LEN and CHK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr uint8_t kFramePreamble[] = {0xAA, 0xAA, 0xAA, 0x96, 0x69};
constexpr size_t kFramePreambleSize = sizeof kFramePreamble;
constexpr size_t kFrameHeaderSize = kFramePreambleSize + 2; // preamble and LEN
// The bytes of a frame besides its payload: preamble, LEN and CHK.
constexpr size_t kFrameOverhead = kFrameHeaderSize + 1;
// LEN below this cannot hold a command (CMD PARA CHK); above the maximum it is taken for
// noise, so a stray preamble cannot make a receiver wait for 64 KiB. The longest answer
// of the commands here (text and photo) has LEN 1288.
constexpr size_t kMinFrameLength = 3;
constexpr size_t kMaxFrameLength = 2560;

// A command: CMD and PARA.
struct ReaderCommand {
    uint8_t cmd = 0;
    uint8_t para = 0;
    bool operator==(const ReaderCommand&) const = default;
};

constexpr ReaderCommand kResetModule{0x10, 0xFF};
constexpr ReaderCommand kModuleStatus{0x11, 0xFF};
constexpr ReaderCommand kModuleNumber{0x12, 0xFF};
constexpr ReaderCommand kFindCard{0x20, 0x01};
constexpr ReaderCommand kSelectCard{0x20, 0x02};
constexpr ReaderCommand kReadTextAndPhoto{0x30, 0x01};
constexpr ReaderCommand kReadLatestAddress{0x30, 0x03};
constexpr uint8_t kSetRateCmd = 0x60; // PARA 0-4: the rate of kLineRates at that index

// The line rates the rate command sets, in the order of its PARA.
constexpr unsigned kLineRates[] = {115200, 57600, 38400, 19200, 9600};
constexpr unsigned kDefaultLineRate = 115200;

// The rate command for a rate of kLineRates; nothing for any other rate.
std::optional<ReaderCommand> SetRateCommand(unsigned rate);
// The rate a rate command sets; nothing when PARA is out of the table.
std::optional<unsigned> RateOfCommand(ReaderCommand command);

// A frame around a payload (the bytes between LEN and CHK). The payload must be shorter
// than kMaxFrameLength.
std::vector<uint8_t> BuildFrame(std::span<const uint8_t> payload);
std::vector<uint8_t> BuildCommandFrame(ReaderCommand command, std::span<const uint8_t> data = {});

// An answer: the three status bytes and the data after them.
struct ReaderReply {
    uint8_t sw1 = 0;
    uint8_t sw2 = 0;
    uint8_t sw3 = 0;
    std::vector<uint8_t> data;
    bool operator==(const ReaderReply&) const = default;
};
std::vector<uint8_t> BuildReplyFrame(const ReaderReply& reply);

// A payload read as an answer (at least the three status bytes) or as a command (at
// least CMD and PARA); nothing when it is too short.
std::optional<ReaderReply> ParseReply(std::span<const uint8_t> payload);
struct ParsedCommand {
    ReaderCommand command;
    std::span<const uint8_t> data;
};
std::optional<ParsedCommand> ParseCommand(std::span<const uint8_t> payload);

// What the first frame in a stream is.
enum class FrameScanKind {
    Frame,       // a whole frame whose checksum holds
    BadChecksum, // a whole frame whose checksum fails
    Waiting,     // no whole frame yet: more bytes may finish one
};

struct FrameScan {
    FrameScanKind kind = FrameScanKind::Waiting;
    // Frame, BadChecksum: where the frame's preamble starts. Waiting: where a frame may
    // still start (an unfinished frame or a preamble cut short at the end). Every byte
    // before it is noise that no frame can use.
    size_t begin = 0;
    // Frame, BadChecksum: one past the frame's checksum.
    size_t end = 0;
    // Frame: the bytes between LEN and CHK (a view into the scanned bytes).
    std::span<const uint8_t> payload;
};

// The first frame of the bytes. After a BadChecksum the caller scans again from begin + 1,
// not from end: a length spoilt by noise may have swallowed a good frame behind it.
FrameScan ScanFrame(std::span<const uint8_t> bytes);
