// Building and finding the reader's serial frames.
#include "platform/reader_frame.h"

#include <algorithm>
#include <iterator>

namespace {

uint8_t Checksum(std::span<const uint8_t> bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum ^= b;
    return sum;
}

// How many bytes from `at` on agree with the preamble (5 for a whole preamble).
size_t PreambleBytesAt(std::span<const uint8_t> bytes, size_t at)
{
    size_t n = 0;
    while (n < kFramePreambleSize && at + n < bytes.size() && bytes[at + n] == kFramePreamble[n])
        ++n;
    return n;
}

FrameScan WaitingFrom(size_t at)
{
    return {FrameScanKind::Waiting, at, 0, {}};
}

} // namespace

std::optional<ReaderCommand> SetRateCommand(unsigned rate)
{
    const auto* found = std::find(std::begin(kLineRates), std::end(kLineRates), rate);
    if (found == std::end(kLineRates))
        return std::nullopt;
    return ReaderCommand{kSetRateCmd, static_cast<uint8_t>(found - std::begin(kLineRates))};
}

std::optional<unsigned> RateOfCommand(ReaderCommand command)
{
    if (command.cmd != kSetRateCmd || command.para >= std::size(kLineRates))
        return std::nullopt;
    return kLineRates[command.para];
}

std::vector<uint8_t> BuildFrame(std::span<const uint8_t> payload)
{
    const size_t length = payload.size() + 1;
    std::vector<uint8_t> frame(std::begin(kFramePreamble), std::end(kFramePreamble));
    frame.reserve(kFrameOverhead + payload.size());
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.push_back(static_cast<uint8_t>(length & 0xFF));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(Checksum(std::span(frame).subspan(kFramePreambleSize)));
    return frame;
}

std::vector<uint8_t> BuildCommandFrame(ReaderCommand command, std::span<const uint8_t> data)
{
    std::vector<uint8_t> payload{command.cmd, command.para};
    payload.insert(payload.end(), data.begin(), data.end());
    return BuildFrame(payload);
}

std::vector<uint8_t> BuildReplyFrame(const ReaderReply& reply)
{
    std::vector<uint8_t> payload{reply.sw1, reply.sw2, reply.sw3};
    payload.insert(payload.end(), reply.data.begin(), reply.data.end());
    return BuildFrame(payload);
}

std::optional<ReaderReply> ParseReply(std::span<const uint8_t> payload)
{
    if (payload.size() < 3)
        return std::nullopt;
    return ReaderReply{payload[0], payload[1], payload[2], {payload.begin() + 3, payload.end()}};
}

std::optional<ParsedCommand> ParseCommand(std::span<const uint8_t> payload)
{
    if (payload.size() < 2)
        return std::nullopt;
    return ParsedCommand{{payload[0], payload[1]}, payload.subspan(2)};
}

FrameScan ScanFrame(std::span<const uint8_t> bytes)
{
    for (size_t at = 0; at < bytes.size(); ++at) {
        const size_t matched = PreambleBytesAt(bytes, at);
        if (matched < kFramePreambleSize) {
            if (at + matched == bytes.size())
                return WaitingFrom(at);
            continue;
        }
        if (bytes.size() - at < kFrameHeaderSize)
            return WaitingFrom(at);
        const size_t length = size_t{bytes[at + kFramePreambleSize]} << 8 | bytes[at + kFramePreambleSize + 1];
        if (length < kMinFrameLength || length > kMaxFrameLength)
            continue;
        if (bytes.size() - at - kFrameHeaderSize < length)
            return WaitingFrom(at);
        const size_t end = at + kFrameHeaderSize + length;
        const auto summed = bytes.subspan(at + kFramePreambleSize, 2 + length - 1);
        if (Checksum(summed) != bytes[end - 1])
            return {FrameScanKind::BadChecksum, at, end, {}};
        return {FrameScanKind::Frame, at, end, bytes.subspan(at + kFrameHeaderSize, length - 1)};
    }
    return WaitingFrom(bytes.size());
}
