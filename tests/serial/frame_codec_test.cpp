// The reader's serial frames: a table of byte streams (good, truncated, noisy, corrupt,
// several frames) and what a receiver finds in each, the frames built for commands and
// answers, and the statuses with their texts.
#include "platform/reader_frame.h"
#include "platform/reader_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// What a receiver sees scanning the stream to its end: "frame 3-14 PAYLOAD", "bad 0-11"
// (scanning on from the byte after its start), and last "wait N".
std::vector<std::string> Scan(const Bytes& stream)
{
    std::vector<std::string> seen;
    size_t at = 0;
    for (;;) {
        const FrameScan scan = ScanFrame(std::span(stream).subspan(at));
        const size_t begin = at + scan.begin;
        const size_t end = at + scan.end;
        if (scan.kind == FrameScanKind::Waiting) {
            seen.push_back("wait " + std::to_string(begin));
            return seen;
        }
        if (scan.kind == FrameScanKind::BadChecksum) {
            seen.push_back("bad " + std::to_string(begin) + "-" + std::to_string(end));
            at = begin + 1;
            continue;
        }
        // Every frame found is exactly the frame its payload builds.
        EXPECT_EQ(BuildFrame(scan.payload), Bytes(stream.begin() + long(begin), stream.begin() + long(end)));
        seen.push_back("frame " + std::to_string(begin) + "-" + std::to_string(end) + " " + Hex(scan.payload));
        at = end;
    }
}

const Bytes kWorkedExample = {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x04, 0x00, 0x00, 0x41, 0x45};
const Bytes kFind = BuildCommandFrame(kFindCard);

TEST(FrameCodec, WorkedExampleAndCommandFrames)
{
    EXPECT_EQ(BuildReplyFrame({0, 0, 0x41, {}}), kWorkedExample);
    EXPECT_EQ(Hex(kFind), "AAAAAA96690003200122");
    EXPECT_EQ(Hex(BuildCommandFrame(kReadTextAndPhoto)), "AAAAAA96690003300132");
    const std::optional<ReaderReply> reply = ParseReply(std::span(kWorkedExample).subspan(7, 3));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->sw3, 0x41);
    EXPECT_TRUE(reply->data.empty());
    const std::optional<ParsedCommand> command = ParseCommand(std::span(kFind).subspan(7, 2));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->command, kFindCard);
    EXPECT_FALSE(ParseReply(std::span(kFind).subspan(7, 2)));
    EXPECT_FALSE(ParseCommand(std::span(kFind).subspan(7, 1)));
}

TEST(FrameCodec, StreamsAsAReceiverScansThem)
{
    Bytes corrupt = kWorkedExample;
    corrupt.back() ^= 0x01;
    // A spoilt length of 11 reaches over the good frame behind it.
    const Bytes spoilt = Cat({{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x0B}, kWorkedExample});
    const Bytes data = BuildReplyFrame({0, 0, 0x90, Bytes(1280, 0xAA)}); // preamble bytes inside the data
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {"wait 0"}},
        {"the worked example", kWorkedExample, {"frame 0-11 000041", "wait 11"}},
        {"noise before", Cat({{0x12, 0x34, 0xAA, 0x56}, kWorkedExample}), {"frame 4-15 000041", "wait 15"}},
        {"a fourth sync byte", Cat({{0xAA}, kWorkedExample}), {"frame 1-12 000041", "wait 12"}},
        {"cut in the preamble", {0x01, 0x02, 0xAA, 0xAA, 0xAA, 0x96}, {"wait 2"}},
        {"cut in the length", {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00}, {"wait 0"}},
        {"cut before the checksum", Bytes(kWorkedExample.begin(), kWorkedExample.end() - 1), {"wait 0"}},
        {"noise alone", {0x00, 0x96, 0x69, 0xAA, 0x11}, {"wait 5"}},
        {"two frames and a third begun", Cat({kWorkedExample, kFind, {0xAA, 0xAA}}),
         {"frame 0-11 000041", "frame 11-21 2001", "wait 21"}},
        {"a bad checksum, then a good frame", Cat({corrupt, kFind}), {"bad 0-11", "frame 11-21 2001", "wait 21"}},
        {"a spoilt length over a good frame", spoilt, {"bad 0-18", "frame 7-18 000041", "wait 18"}},
        {"a spoilt length still waiting", Cat({{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x01, 0x00}, kWorkedExample}), {"wait 0"}},
        {"lengths no frame has", Cat({{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x02}, {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0xFF, 0xFF}, kFind}),
         {"frame 14-24 2001", "wait 24"}},
        {"preambles inside the data", data, {"frame 0-1291 000090" + std::string(2560, 'A'), "wait 1291"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(c.stream), c.seen);
    }
}

TEST(FrameCodec, AnswersRoundTrip)
{
    const ReaderReply reply{0x00, 0x01, 0x90, {1, 2, 3, 4, 5}};
    const Bytes frame = BuildReplyFrame(reply);
    const FrameScan scan = ScanFrame(frame);
    ASSERT_EQ(scan.kind, FrameScanKind::Frame);
    EXPECT_EQ(ParseReply(scan.payload), reply);
    // The longest answer here: the text block and the photo.
    const Bytes longest = BuildReplyFrame({0, 0, 0x90, Bytes(4 + 256 + 1024, 0x5A)});
    EXPECT_EQ(longest.size(), 1295u);
    EXPECT_EQ(ScanFrame(longest).kind, FrameScanKind::Frame);
}

TEST(FrameCodec, RateCommandsFollowTheTable)
{
    for (size_t i = 0; i < std::size(kLineRates); ++i) {
        const std::optional<ReaderCommand> command = SetRateCommand(kLineRates[i]);
        ASSERT_TRUE(command);
        EXPECT_EQ(*command, (ReaderCommand{0x60, uint8_t(i)}));
        EXPECT_EQ(RateOfCommand(*command), kLineRates[i]);
    }
    EXPECT_FALSE(SetRateCommand(4800));
    EXPECT_FALSE(RateOfCommand({0x60, 0x05}));
    EXPECT_FALSE(RateOfCommand(kFindCard));
}

TEST(ReaderStatuses, EveryCodeHasItsValueAndItsOwnText)
{
    const std::vector<ReaderStatus> statuses = KnownReaderStatuses();
    const std::vector<int> codes = {0x90, 0x9F, 0x10, 0x11, 0x21, 0x24, 0x31, 0x32, 0x33,
                                    0x40, 0x41, 0x47, 0x60, 0x66, 0x80, 0x81, 0x91};
    ASSERT_EQ(statuses.size(), codes.size());
    std::set<std::string> texts;
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t code = uint8_t(codes[i]);
        EXPECT_EQ(static_cast<int>(statuses[i]), codes[i]);
        EXPECT_EQ(ReaderStatusOf(code), statuses[i]);
        texts.insert(ReaderStatusText(code));
    }
    EXPECT_EQ(texts.size(), codes.size());
    EXPECT_EQ(ReaderStatusText(0x41), "读证卡失败");
    EXPECT_EQ(ReaderStatusText(0x66), "模块未经授权");
    EXPECT_FALSE(ReaderStatusOf(0x55));
    EXPECT_EQ(ReaderStatusText(0x55), "未知状态 0x55");
}

} // namespace
