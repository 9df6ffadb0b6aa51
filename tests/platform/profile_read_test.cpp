// Reading profile files through the per-call functions, with the Windows rules.
#include "platform/profile.h"
#include "platform/profile_values.h"
#include "profile_file_helpers.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>

namespace {

// One fixture holds the awkward cases together. Name appears twice and [Main] returns as [main],
// so a lookup that merged copies or took the last one would show up. Lines end in CRLF, a lone LF
// or a lone CR, and the last has no terminator. The line before any section must stay unreachable,
// even for the section name "", which matches only the "[]" header.
const char kFile[] =
    "; leading comment\r\n"
    "early=before any section\r\n"
    "[Main]\r\n"
    "Name=plain\r\n"
    "  Spaced Key  =  spaced value \t\r\n"
    "Double=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Nested=''x''\r\n"
    "Empty=\r\n"
    "Inline=v ;not a comment\r\n"
    ";Hidden=comment\r\n"
    "bare line\r\n"
    "Name=second copy\r\n"
    "=empty name\r\n"
    "Eq=a=b\r\n"
    "[ Other ]trailing text\r\n"
    "k=v\n"
    "[main]\r\n"
    "OnlyLater=x\r\n"
    "[]\r"
    "k=in empty section\r\n"
    "[Open\r\n"
    "k=open header\r\n"
    "[\xD6\x5D\xCE\xC4]\r\n"       // a GBK pair whose trail byte is ']'
    "\xB5\x41=wide\r\n"            // a GBK pair whose trail byte is 'A'
    "lead\xB5=before equals\r\n"    // a lead byte that no trail byte follows
    "Last=no terminator";

// expectedReturn is kept apart from the text because the two can differ: cutting "a\xB5\x41" to
// size 3 drops the half pair and leaves "a", yet the call returns 2, which is size - 1.
struct ReadCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    uint32_t size;
    const char* expected;
    uint32_t expectedReturn;
};

// Each case gets its own folder and a fresh copy of the file. dir must stay declared before path,
// since members are initialized in declaration order and path is built from dir.
class ProfileReadTest : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override { WriteBytes(path, kFile); }
    TempDir dir;
    std::string path = dir.file("test.ini");
};

TEST_P(ProfileReadTest, ReadsLikeWindows)
{
    const ReadCase& c = GetParam();
    // The size passed to the call is c.size, not the buffer's own, so no case may ask for more
    // than 64. The '#' fill keeps a missing terminator from passing unnoticed.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer, c.size, path.c_str()),
              c.expectedReturn);
    EXPECT_STREQ(buffer, c.expected);
}

// Spaces around a section or key argument are ignored, but a tab is not: "\tMain" finds nothing.
// One matching pair of quotes comes off a stored value, so ''x'' gives 'x', while the unmatched
// "x' stays whole. The quotes go before the cut to size: Double at size 4 gives two spaces and q.
// A default keeps its quotes and leading blanks and loses only trailing spaces. Letter case folds
// for ASCII only, so the pair B5 61 does not find the key B5 41.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileReadTest,
    ::testing::Values(
        ReadCase{"Main", "Name", "d", 64, "plain", 5},
        ReadCase{"MAIN", "nAmE", "d", 64, "plain", 5},
        ReadCase{"  Main  ", "  Name ", "d", 64, "plain", 5},
        ReadCase{"\tMain", "Name", "d", 64, "d", 1},
        ReadCase{"Main", "spaced key", "d", 64, "spaced value", 12},
        ReadCase{"Main", "Double", "d", 64, "  quoted  ", 10},
        ReadCase{"Main", "Single", "d", 64, "x", 1},
        ReadCase{"Main", "Mixed", "d", 64, "\"x'", 3},
        ReadCase{"Main", "Nested", "d", 64, "'x'", 3},
        ReadCase{"Main", "Empty", "d", 64, "", 0},
        ReadCase{"Main", "Inline", "d", 64, "v ;not a comment", 16},
        ReadCase{"Main", ";Hidden", "d", 64, "d", 1},
        ReadCase{"Main", "bare line", "d", 64, "d", 1},
        ReadCase{"Main", "", "d", 64, "empty name", 10},
        ReadCase{"Main", "Eq", "d", 64, "a=b", 3},
        ReadCase{"Main", "OnlyLater", "d", 64, "d", 1},
        ReadCase{"Main", "early", "d", 64, "d", 1},
        ReadCase{"", "early", "d", 64, "d", 1},
        ReadCase{"", "k", "d", 64, "in empty section", 16},
        ReadCase{"Other", "k", "d", 64, "v", 1},
        ReadCase{"Open", "k", "d", 64, "open header", 11},
        ReadCase{"\xD6\x5D\xCE\xC4", "\xB5\x41", "d", 64, "wide", 4},
        ReadCase{"\xD6\x5D\xCE\xC4", "\xB5\x61", "d", 64, "d", 1},
        ReadCase{"\xD6\x5D\xCE\xC4", "lead\xB5", "d", 64, "before equals", 13},
        ReadCase{"\xD6\x5D\xCE\xC4", "Last", "d", 64, "no terminator", 13},
        ReadCase{"Missing", "Name", "d", 64, "d", 1},
        ReadCase{"Main", "Missing", " lead\tkept  ", 64, " lead\tkept", 10},
        ReadCase{"Main", "Missing", "   ", 64, "", 0},
        ReadCase{"Main", "Missing", "\"q\"", 64, "\"q\"", 3},
        ReadCase{"Main", "Missing", nullptr, 64, "", 0},
        ReadCase{"Main", "Name", "d", 4, "pla", 3},
        ReadCase{"Main", "Double", "d", 4, "  q", 3},
        ReadCase{"Main", "Name", "d", 1, "", 0},
        ReadCase{"Main", "Missing", "default", 3, "de", 2},
        ReadCase{"\xD6\x5D\xCE\xC4", "Nokey", "\xB5\x41\xB5\x41", 4, "\xB5\x41", 3},
        ReadCase{"Main", "Missing", "\xB5\x41\xB5\x41", 3, "\xB5\x41", 2},
        ReadCase{"Main", "Missing", "a\xB5\x41", 3, "a", 2}));

// Section and key lists: zero-separated names, a second zero at the end.
TEST(ProfileListTest, SectionAndKeyNames)
{
    TempDir dir;
    const std::string path = dir.file("list.ini");
    WriteBytes(path, "[A]\r\nx=1\r\n;c=2\r\nbare\r\nY=2\r\nx=3\r\n[b]\r\n[a]\r\nz=1\r\n");
    // Returns the count together with the raw bytes up to size, because the lists contain zeros
    // that a C string comparison would stop at.
    const auto list = [&](const char* section, uint32_t size) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        const uint32_t n = GetPrivateProfileString(section, nullptr, "", buffer, size, path.c_str());
        return std::make_pair(n, std::string(buffer, std::min<uint32_t>(size, sizeof buffer)));
    };
    // Three names of one letter, each with its zero, make 6; the closing second zero is not
    // counted. "A" and "a" are both listed, although a lookup treats them as the same section.
    EXPECT_EQ(list(nullptr, 64).first, 6u);
    EXPECT_EQ(list(nullptr, 8).second.substr(0, 7), std::string("A\0b\0a\0\0", 7));
    // A list that does not fit is cut to size - 2 characters and closed with two zeros: at size 5
    // that leaves A, zero, b and a return of 3.
    EXPECT_EQ(list(nullptr, 5), std::make_pair(3u, std::string("A\0b\0\0", 5)));
    EXPECT_EQ(list(nullptr, 4), std::make_pair(2u, std::string("A\0\0\0", 4)));
    EXPECT_EQ(list(nullptr, 2), std::make_pair(0u, std::string("\0\0", 2)));
    EXPECT_EQ(list("a", 64).first, 6u);
    // Size 7 is the exact fit: 6 characters plus the closing zero. The comment and the bare line
    // are no keys, the repeated x is listed twice, and z from the later [a] is absent.
    EXPECT_EQ(list("a", 7), std::make_pair(6u, std::string("x\0Y\0x\0\0", 7)));
    // A section without keys still gets both zeros, and the bytes after them stay untouched.
    EXPECT_EQ(list("b", 4), std::make_pair(0u, std::string("\0\0##", 4)));
}

// A missing file gives the defaults.
TEST(ProfileMissingTest, MissingFileGivesDefaults)
{
    TempDir dir;
    const std::string path = dir.file("none.ini");
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "def", buffer, sizeof buffer, path.c_str()), 3u);
    EXPECT_STREQ(buffer, "def");
    // The result is unsigned, so a default of -1 comes back as 2^32 - 1.
    EXPECT_EQ(GetPrivateProfileInt("s", "k", -1, path.c_str()), 4294967295u);
    unsigned char data[2] = {7, 7};
    EXPECT_FALSE(GetPrivateProfileStruct("s", "k", data, 2, path.c_str()));
    EXPECT_EQ(data[0], 7);
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct IntCase {
    const char* value;
    uint32_t expected;
};

class ProfileIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileIntTest, ParsesLikeWindows)
{
    TempDir dir;
    const std::string path = dir.file("int.ini");
    WriteBytes(path, std::string("[s]\r\nk=") + GetParam().value + "\r\n");
    // The default 77 is no case's parsed result, so it tells "no value, default used" from a value
    // that parses to 0.
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 77, path.c_str()), GetParam().expected);
}

// Numbers wrap modulo 2^32: 4294967297 gives 1, and its negative gives 4294967295. Parsing stops
// at the first character that is no digit, so 42A94967297 gives 42 and abc gives 0. The base
// prefix counts only in lower case: 0x1F is 31, 0X1F is 0. An empty value, quoted or not, yields
// the default. In the very long last value the final digits are not reached.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileIntTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{"-1", 4294967295u}, IntCase{"+1", 1},
                      IntCase{"4294967296", 0}, IntCase{"4294967297", 1}, IntCase{"-4294967297", 4294967295u},
                      IntCase{"42A94967297", 42}, IntCase{"B4294967297", 0}, IntCase{"abc", 0},
                      IntCase{"0x1F", 31}, IntCase{"0X1F", 0}, IntCase{"0o17", 15}, IntCase{"0b101", 5},
                      IntCase{"\"12\"", 12}, IntCase{"", 77}, IntCase{"\"\"", 77}, IntCase{"  9600  ", 9600},
                      IntCase{"0000000000000000000000000000012", 0}));

struct StructCase {
    const char* value;
    bool accepted;
};

class ProfileStructReadTest : public ::testing::TestWithParam<StructCase> {};

// Three bytes 01 AB FF: checksum AB.
TEST_P(ProfileStructReadTest, AcceptsOnlyExactHexWithChecksum)
{
    TempDir dir;
    const std::string path = dir.file("struct.ini");
    WriteBytes(path, std::string("[s]\r\nk=") + GetParam().value + "\r\n");
    // Filled with a value that none of the encoded bytes has, so a partial write before a
    // rejection would be seen.
    unsigned char data[3] = {9, 9, 9};
    const bool ok = GetPrivateProfileStruct("s", "k", data, 3, path.c_str());
    EXPECT_EQ(ok, GetParam().accepted);
    if (ok)
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "\x01\xAB\xFF");
    else
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "\x09\x09\x09") << "untouched on failure";
}

// The checksum is the low byte of the sum: 01 + AB + FF = 1AB, hence AB. Three bytes therefore
// need exactly eight digits; seven or ten are refused, as are a wrong sum, a G or a space among
// the digits, and an empty value.
INSTANTIATE_TEST_SUITE_P(Values, ProfileStructReadTest,
                         ::testing::Values(StructCase{"01ABFFAB", true}, StructCase{"01abffab", true},
                                           StructCase{"\"01ABFFAB\"", true}, StructCase{"01ABFFA", false},
                                           StructCase{"01ABFFAB00", false}, StructCase{"01ABFFAC", false},
                                           StructCase{"01ABFGAB", false}, StructCase{"01AB FAB", false},
                                           StructCase{"", false}));

// The decoder takes sixteen or thirty-two digits at a step where it can: at every size
// around a step's width, every digit position rejects every kind of non-digit, and
// either case decodes to the same bytes.
TEST(ProfileStructDecodeTest, EveryPositionAndSizeAgreesWithTheDigits)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Two digits per byte plus two for the checksum put these sizes on both sides of a step: 8
    // bytes are 16 digits, while 7 bytes reach 16 only with the checksum.
    for (const uint32_t size : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 256u}) {
        std::string data(size, '\0');
        for (char& byte : data)
            byte = static_cast<char>(random());
        const std::string upper = EncodeProfileStruct(data.data(), size);
        std::string lower = upper;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& value : {upper, lower}) {
            std::string out(size, '\0');
            ASSERT_TRUE(DecodeProfileStructInto(value, out.data(), size)) << size;
            EXPECT_EQ(out, data) << size;
        }
        for (size_t at = 0; at < upper.size(); ++at) {
            // The punctuation marks and g, G sit directly beside the ranges 0-9, A-F and a-f,
            // where an off-by-one bound would let them in. \xC6 is 'F' with the top bit set, which
            // a decoder that masks or compares signed bytes could mistake for a digit.
            for (const char bad : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\x80', '\xC6', '\xFF'}) {
                std::string value = upper;
                value[at] = bad;
                std::string out(size, '\0');
                EXPECT_FALSE(DecodeProfileStructInto(value, out.data(), size)) << size << " at " << at << " " << int(bad);
            }
        }
        // A part is decoded without the checksum, and only its own digits count.
        if (size >= 9) {
            // Sizes below 9 are skipped; at size 1 the unsigned size - 3 further down would wrap.
            std::string part(4, '\0');
            std::string value = upper;
            value.back() = value.back() == '0' ? '1' : '0';
            // Digit 2 belongs to byte 1, outside the part. Bytes 3 to 6 occupy digits 6 to 13, so
            // neither this nor the broken checksum may matter.
            value[2] = 'x';
            ASSERT_TRUE(DecodeProfileStructPart(value, size, 3, part.data(), 4)) << size;
            EXPECT_EQ(part, data.substr(3, 4));
            // Digit 13 is the last one of the part, the low half of byte 6.
            value[2 * 3 + 7] = 'x';
            EXPECT_FALSE(DecodeProfileStructPart(value, size, 3, part.data(), 4)) << size;
            // The text does hold eight digits from there, but the last two are the checksum. The
            // bound must come from size, or the checksum would be returned as data.
            EXPECT_FALSE(DecodeProfileStructPart(upper, size, size - 3, part.data(), 4)) << "past the end";
        }
        // The changed character is still a valid digit, so only the comparison of the sum can
        // reject this value.
        std::string wrongSum = upper;
        wrongSum.back() = wrongSum.back() == '0' ? '1' : '0';
        std::string out(size, '\0');
        EXPECT_FALSE(DecodeProfileStructInto(wrongSum, out.data(), size)) << size;
    }
}

} // namespace
