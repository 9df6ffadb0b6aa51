// libFuzzer target for the frame scanner: any bytes, scanned to their end as a receiver
// does. Nothing may crash or read past the input (AddressSanitizer), every offset stays
// inside it, and every frame accepted is exactly the frame its payload builds, as command
// and as answer.
#include "platform/reader_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void Require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool SameBytes(const std::vector<uint8_t>& built, std::span<const uint8_t> seen)
{
    return built.size() == seen.size() && std::equal(built.begin(), built.end(), seen.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> stream(data, size);
    size_t at = 0;
    for (;;) {
        const std::span<const uint8_t> rest = stream.subspan(at);
        const FrameScan scan = ScanFrame(rest);
        Require(scan.begin <= rest.size());
        if (scan.kind == FrameScanKind::Waiting)
            return 0;
        Require(scan.end <= rest.size() && scan.end - scan.begin >= kFrameOverhead + kMinFrameLength - 1);
        const std::span<const uint8_t> frame = rest.subspan(scan.begin, scan.end - scan.begin);
        if (scan.kind == FrameScanKind::BadChecksum) {
            at += scan.begin + 1;
            continue;
        }
        Require(scan.payload.data() == frame.data() + kFrameHeaderSize);
        Require(SameBytes(BuildFrame(scan.payload), frame));
        if (const std::optional<ReaderReply> reply = ParseReply(scan.payload))
            Require(SameBytes(BuildReplyFrame(*reply), frame));
        if (const std::optional<ParsedCommand> command = ParseCommand(scan.payload))
            Require(SameBytes(BuildCommandFrame(command->command, command->data), frame));
        at += scan.end;
    }
}
