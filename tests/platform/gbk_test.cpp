// GBK text at the edges: card text in, widget and path text out, name comparison.
#include "platform/gbk.h"
#include "platform/gbk_qt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>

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
                      Ucs2Case{u"12345", 5, 0, ""},
                      // runs of eight ASCII characters go at once: cut inside, broken by
                      // a wide character or by a zero unit
                      Ucs2Case{u"0123456789ABCDEFGH", 18, 30, "0123456789ABCDEFGH"},
                      Ucs2Case{u"01234567\u5F2089ABCDEF", 17, 30, "01234567\xD5\xC5" "89ABCDEF"},
                      Ucs2Case{u"0123456789", 10, 9, "012345678"},
                      Ucs2Case{std::u16string(u"0123\0" u"567890", 11), 11, 30, "0123"}));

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

// iconv on one whole text, as the conversions always were: the reference for the tables
// they now keep per character.
std::string IconvWhole(const char* to, const char* from, const std::string& text)
{
    const iconv_t cd = iconv_open(to, from);
    std::string out;
    char buffer[64];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG)
            return "<iconv refused>";
    }
    iconv_close(cd);
    return out;
}

// Every character GBK has and every one UCS-2 has converts exactly as iconv converts it
// within a text; what iconv refuses becomes "?".
TEST(GbkConvertTest, EveryCharacterAsIconvConvertsIt)
{
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue; // no trail byte: see below
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string expected = IconvWhole("UTF-8", "GBK", "a" + pair + "b");
            ASSERT_EQ(Utf8FromGbk("a" + pair + "b"), expected == "<iconv refused>" ? "a?b" : expected)
                << std::hex << lead << " " << trail;
        }
    }
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        const std::string ucs2{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        std::string expected = IconvWhole("GBK", "UCS-2LE", ucs2);
        if (expected == "<iconv refused>")
            expected = "?";
        char gbk[4];
        GbkFromUcs2(reinterpret_cast<const uint8_t*>(ucs2.data()), 1, gbk, 2);
        ASSERT_EQ(gbk, expected) << std::hex << unit;
        if (unit < 0xD800 || unit > 0xDFFF) {
            const QString text(QChar(static_cast<char16_t>(unit)));
            ASSERT_EQ(GbkFromUtf8(text.toStdString()), expected) << std::hex << unit;
        }
    }
    // Text iconv reads otherwise than character by character goes to it whole.
    EXPECT_EQ(Utf8FromGbk("a\xFF" "b\x81"), "a?b?");
    EXPECT_EQ(Utf8FromGbk("a\x81\x7F" "b"), "a?\x7F" "b");
    EXPECT_EQ(GbkFromUtf8("a\xC0\x80" "b\xF0\x9F\x98\x80"), "a?b?");
}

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
