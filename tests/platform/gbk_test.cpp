// GBK text at the edges: card text in, widget and path text out, name comparison.
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// "张三" in GBK, and a character GBK cannot hold (Thai ko kai).
const char kZhangSan[] = "\xD5\xC5\xC8\xFD";
const char kThaiUtf8[] = "\xE0\xB8\x81";

std::string Ucs2Bytes(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct Ucs2Case {
    std::u16string source;
    size_t maxChars;
    size_t maxBytes;
    std::string expected;
};

class GbkFromUcs2Test : public ::testing::TestWithParam<Ucs2Case> {};

TEST_P(GbkFromUcs2Test, BoundsAndSubstitutes)
{
    const Ucs2Case& c = GetParam();
    const std::string src = Ucs2Bytes(c.source);
    char dst[32];
    std::memset(dst, '#', sizeof dst);
    const size_t n = GbkFromUcs2(reinterpret_cast<const uint8_t*>(src.data()), c.maxChars, dst, c.maxBytes);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(std::string(dst), c.expected);
    EXPECT_EQ(dst[c.maxBytes + 1], '#') << "nothing written past maxBytes + 1";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkFromUcs2Test,
    ::testing::Values(Ucs2Case{u"\u5F20\u4E09", 2, 30, kZhangSan},
                      Ucs2Case{u"\u5F20\u4E09", 1, 30, "\xD5\xC5"},       // source bound
                      Ucs2Case{u"\u5F20\u4E09", 2, 3, "\xD5\xC5"},        // no half character
                      Ucs2Case{u"A\u5F20", 2, 2, "A"},
                      Ucs2Case{std::u16string(u"AB\u0000CD", 5), 5, 30, "AB"},             // stops at a zero unit
                      Ucs2Case{u"A\u0E01B", 3, 30, "A?B"},                // GBK cannot hold it
                      Ucs2Case{u"\xD800X", 2, 30, "?X"},                  // a lone surrogate
                      Ucs2Case{u"12345", 5, 0, ""}));

TEST(GbkConvertTest, WholeStrings)
{
    EXPECT_EQ(GbkFromUtf8("\xE5\xBC\xA0\xE4\xB8\x89"), kZhangSan);
    EXPECT_EQ(Utf8FromGbk(kZhangSan), "\xE5\xBC\xA0\xE4\xB8\x89");
    EXPECT_EQ(GbkFromUtf8(std::string("a") + kThaiUtf8 + "b"), "a?b");
    // Broken input becomes '?' without swallowing the ASCII byte after it.
    EXPECT_EQ(Utf8FromGbk("\xD5\r\nx"), "?\r\nx");
    EXPECT_EQ(GbkFromUtf8("\xE5\xBC\n"), "?\n");
    EXPECT_EQ(QStringFromGbk(kZhangSan), QString::fromUtf8("\xE5\xBC\xA0\xE4\xB8\x89"));
    EXPECT_EQ(GbkFromQString(QString::fromUtf8("\xE5\xBC\xA0\xE4\xB8\x89")), kZhangSan);
    EXPECT_EQ(PathFromGbk(std::string("/tmp/") + kZhangSan).string(), "/tmp/\xE5\xBC\xA0\xE4\xB8\x89");
    EXPECT_EQ(Ucs2FromUtf8("\xE5\xBC\xA0" "A"), std::u16string(u"\u5F20A"));
}

// Paths from the system go to GBK only when nothing is lost on the way.
TEST(GbkConvertTest, ExactConversionRefusesWhatWouldBeLost)
{
    EXPECT_EQ(GbkFromUtf8Exact("/srv/\xE5\xBC\xA0\xE4\xB8\x89"), "/srv/" + std::string(kZhangSan));
    EXPECT_EQ(GbkFromUtf8Exact("/srv/a?b"), "/srv/a?b"); // a question mark of its own is kept
    EXPECT_EQ(GbkFromUtf8Exact("/srv/站点ø"), std::nullopt);
    EXPECT_EQ(GbkFromUtf8Exact(std::string("a") + kThaiUtf8), std::nullopt);
    EXPECT_EQ(GbkFromUtf8Exact("a\xE5\xBC"), std::nullopt); // not UTF-8
}

struct CompareCase {
    const char* a;
    const char* b;
    int sign;
};

class GbkCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(GbkCompareTest, FoldsAsciiOnly)
{
    const int result = GbkCompareNoCase(GetParam().a, GetParam().b);
    EXPECT_EQ((result > 0) - (result < 0), GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(Cases, GbkCompareTest,
                         ::testing::Values(CompareCase{"BaseInfo", "baseINFO", 0}, CompareCase{"a", "b", -1},
                                           CompareCase{"B", "a", 1}, CompareCase{"ab", "a", 1},
                                           CompareCase{"", "", 0},
                                           // trail bytes 'A' and 'a' are different characters
                                           CompareCase{"\xB5\x41", "\xB5\x61", -1},
                                           CompareCase{"x\xB5\x41Y", "X\xB5\x41y", 0},
                                           // a trail byte ']' or 'A' is no ASCII letter to fold
                                           CompareCase{"\xD6\x5D", "\xD6\x5D", 0}, CompareCase{kZhangSan, "ZS", 1}));

TEST(CopyGbkTest, NeverSplitsAPair)
{
    char dst[4];
    CopyGbk(dst, sizeof dst, kZhangSan);
    EXPECT_STREQ(dst, "\xD5\xC5");
    CopyGbk(dst, sizeof dst, "abcdef");
    EXPECT_STREQ(dst, "abc");
    CopyGbk(dst, 1, "abc");
    EXPECT_STREQ(dst, "");
}

} // namespace
