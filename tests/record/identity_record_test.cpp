// Decoding of card text blocks into the GBK record, the nation table and the date styles.
#include "common/record/identity_record.h"

#include "platform/gbk.h"
#include "platform/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Message = std::array<uint8_t, kBaseMessageSize>;

// Puts UTF-8 text into the block as UCS-2LE at a byte offset.
void Put(Message& message, int offset, const std::string& utf8)
{
    // The offset counts bytes and each unit takes two, low byte first, so 张三 at offset 0 fills
    // bytes 0 to 3. Indexing is unchecked: the text must end inside the block.
    const std::u16string units = Ucs2FromUtf8(utf8);
    for (size_t i = 0; i < units.size(); ++i) {
        message[offset + 2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        message[offset + 2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
}

// A block as a card holds it: every text slot filled up with blanks at the end.
Message CardMessage(const std::string& name, const std::string& sex, const std::string& nation,
                    const std::string& validity)
{
    // Slots that are shorter than their text space stay zero. The offsets below follow from the
    // slot widths in units: name 15, sex 1, nation 2, birth date 8, address 35, number 18, issuer
    // 15.
    Message m{};
    // Padding is counted in UCS-2 units, not UTF-8 bytes: 张三 is six bytes but two units, so 13
    // blanks follow. A name may have at most 15 units, or the unsigned subtraction wraps.
    Put(m, 0, name + std::string(15 - Ucs2FromUtf8(name).size(), ' '));
    Put(m, 30, sex);
    Put(m, 32, nation);
    Put(m, 36, "19900101");
    // The address text is 12 units, so 23 blanks bring it to 35, or 70 bytes, and it ends at 122
    // where the number starts.
    Put(m, 52, "北京市东城区示例胡同1号" + std::string(35 - 12, ' '));
    Put(m, 122, "11010119900101123X");
    Put(m, 158, "北京市公安局东城分局" + std::string(5, ' '));
    Put(m, 188, validity);
    return m;
}

Message SampleMessage() { return CardMessage("张三", "1", "01", "2005010120250101"); }

IdentityRecord Decode(const Message& m)
{
    IdentityRecord r;
    // Filling the record with 'x' first makes a field the decoder forgets to set show up as junk
    // instead of passing as empty.
    std::memset(&r, 'x', sizeof r);
    DecodeBaseMessage(r, m.data());
    return r;
}

std::string Utf8(const char* gbk) { return Utf8FromGbk(gbk); }

TEST(DecodeBaseMessage, DecodesEveryFieldOfACard)
{
    const IdentityRecord r = Decode(SampleMessage());
    // The name is compared as raw GBK bytes, which pins the encoding itself; the fields read
    // through Utf8 are only compared after conversion.
    EXPECT_STREQ(r.name, GbkFromUtf8("张三").c_str());
    EXPECT_EQ(Utf8(r.sex), "男");
    EXPECT_EQ(Utf8(r.nation), "汉");
    EXPECT_EQ(Utf8(r.birthDate), "1990年01月01日");
    EXPECT_EQ(Utf8(r.address), "北京市东城区示例胡同1号");
    EXPECT_STREQ(r.idNumber, "11010119900101123X");
    EXPECT_EQ(Utf8(r.issuer), "北京市公安局东城分局");
    EXPECT_STREQ(r.validPeriod, "2005.01.01-2025.01.01");
    // Fields the decoder never fills are emptied, whatever they held.
    EXPECT_STREQ(r.photoPath, "");
    EXPECT_STREQ(r.latestAddress, "");
}

TEST(DecodeBaseMessage, RemovesEveryBlankFromTheName)
{
    // The name has blanks between its characters as well as nine of padding, and both kinds must
    // go.
    const IdentityRecord r = Decode(CardMessage("欧阳 小 明", "1", "01", "2005010120250101"));
    EXPECT_EQ(Utf8(r.name), "欧阳小明");

    // Fifteen characters of GBK text fill the name's 30 bytes exactly.
    const IdentityRecord full = Decode(CardMessage("一二三四五六七八九十一二三四五", "1", "01", "2005010120250101"));
    EXPECT_EQ(std::strlen(full.name), 30u);
}

TEST(DecodeBaseMessage, SexCodeOneIsMaleEverythingElseFemale)
{
    for (const char* code : {"1", "2", "0", "9", "X"}) {
        const IdentityRecord r = Decode(CardMessage("张三", code, "01", "2005010120250101"));
        EXPECT_EQ(Utf8(r.sex), std::strcmp(code, "1") == 0 ? "男" : "女") << code;
    }
}

TEST(DecodeBaseMessage, NationCodesMapThroughTheTable)
{
    // The table covers both ends of the numbered nations, the special code 98 and codes without an
    // entry. "5a" is expected to name a real nation, so its leading digit counts and the letter is
    // dropped, while "ab" has no digit and gives 其他.
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"01", "汉"}, {"02", "蒙古"}, {"29", "柯尔克孜"}, {"56", "基诺"},
        {"98", "外国血统中国籍人士"}, {"57", "其他"}, {"00", "其他"}, {"99", "其他"},
        {"ab", "其他"}, {"5a", "维吾尔"},
    };
    for (const auto& c : cases) {
        const IdentityRecord r = Decode(CardMessage("张三", "1", c.code, "2005010120250101"));
        EXPECT_EQ(Utf8(r.nation), c.name) << c.code;
    }
    // Called directly to reach numbers below zero and far beyond two digits; both must give 其他.
    EXPECT_EQ(Utf8(NationName(-1)), "其他");
    EXPECT_EQ(Utf8(NationName(1000)), "其他");
}

TEST(DecodeBaseMessage, LongTermValidityEndsInLongTerm)
{
    // The end date here is 长期 and four blanks instead of eight digits. It must come out without
    // dots and without the blanks.
    const IdentityRecord r = Decode(CardMessage("张三", "1", "01", "20050101长期    "));
    EXPECT_EQ(Utf8(r.validPeriod), "2005.01.01-长期");
}

TEST(DecodeBaseMessage, AllZeroBlockGivesTheEmptyForms)
{
    const Message zero{};
    const IdentityRecord r = Decode(zero);
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(Utf8(r.sex), "女");
    EXPECT_EQ(Utf8(r.nation), "其他");
    // With no digits to place, only the fixed characters of the date style remain. The validity
    // period below does the same twice, giving ".." on each side of its dash.
    EXPECT_EQ(Utf8(r.birthDate), "年月日");
    EXPECT_STREQ(r.address, "");
    EXPECT_STREQ(r.idNumber, "");
    EXPECT_STREQ(r.issuer, "");
    EXPECT_STREQ(r.validPeriod, "..-..");
    EXPECT_STREQ(r.photoPath, "");
}

// A date field with other characters than digits is cut into year, month and day between
// characters: every field is whole GBK text, never half a double-byte character.
TEST(DecodeBaseMessage, DatesWithOtherCharactersAreCutBetweenCharacters)
{
    struct Case {
        const char* birth;
        const char* validity; // the 16 characters at 188
        const char* birthDate;
        const char* validPeriod;
    };
    const Case cases[] = {
        {"１９９０0101", "２００５０１０１长期      ", "１９９０年01月01日", "２００５.０１.０１-长期"},
        {"1990年1月1", "2005年1月12025年1月1", "1990年年1月月1日", "2005.年1.月1-2025.年1.月1"},
        {"19900101", "20050101长期XYZ  ", "1990年01月01日", "2005.01.01-长期"},
        {"一九九〇一月一", "二〇〇五一月一日二〇二五一月一日", "一九九〇年一月月一日", "二〇〇五.一月.一日-二〇二五.一月.一日"},
        {"1990", "2005    2025", "1990年月日", "2005.  .  -2025.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birth);
        Message m = SampleMessage();
        for (int i = 36; i < 52; ++i)
            m[i] = 0;
        for (int i = 188; i < 220; ++i)
            m[i] = 0;
        Put(m, 36, c.birth);
        Put(m, 188, c.validity);
        const IdentityRecord r = Decode(m);
        EXPECT_EQ(Utf8(r.birthDate), c.birthDate);
        EXPECT_EQ(Utf8(r.validPeriod), c.validPeriod);
        EXPECT_EQ(GbkFromUtf8(Utf8(r.birthDate)), r.birthDate) << "not whole GBK";
        EXPECT_EQ(GbkFromUtf8(Utf8(r.validPeriod)), r.validPeriod) << "not whole GBK";
    }
}

TEST(FormatCardDate, StylesAndUnknownStyle)
{
    char out[40];
    FormatCardDate(out, sizeof out, "20240229", 1);
    EXPECT_EQ(Utf8(out), "2024年02月29日");
    FormatCardDate(out, sizeof out, "20240229", 2);
    EXPECT_STREQ(out, "2024.02.29");
    // Style 2 passes 长期 through whole, which is what the validity period relies on.
    FormatCardDate(out, sizeof out, GbkFromUtf8("长期").c_str(), 2);
    EXPECT_EQ(Utf8(out), "长期");
    // Style 1 has no such exception: 长期 is four GBK bytes, which take the four places of the year,
    // and month and day stay empty.
    FormatCardDate(out, sizeof out, GbkFromUtf8("长期").c_str(), 1);
    EXPECT_EQ(Utf8(out), "长期年月日");
    // The buffer still holds the previous result, so the empty string shows that an unknown style
    // overwrites it.
    FormatCardDate(out, sizeof out, "20240229", 3);
    EXPECT_STREQ(out, "");
    // A short buffer gets a cut, terminated text.
    FormatCardDate(out, 6, "20240229", 2);
    // Six bytes leave room for five characters and the terminator, so "2024.02.29" stops after its
    // first dot.
    EXPECT_STREQ(out, "2024.");
}

class LoadBaseMessageFileTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(LoadBaseMessageFileTest, MissingFileLeavesTheRecordAlone)
{
    // The record starts out filled, so a loader that cleared it before finding the file missing
    // would be caught.
    IdentityRecord r = Decode(SampleMessage());
    const IdentityRecord before = r;
    EXPECT_EQ(LoadBaseMessageFile(r, dir.file("basemsg.txt").c_str()), 1);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST_F(LoadBaseMessageFileTest, KeepsBlanksAndReadsOnlyTheFirstBlock)
{
    const Message m = CardMessage("欧阳 明", "1", "01", "20050101长期    ");
    std::string bytes(reinterpret_cast<const char*>(m.data()), m.size());
    bytes += std::string(100, '\x41'); // trailing garbage past the block
    const std::string path = dir.file("basemsg.txt");
    ASSERT_TRUE(WriteFileAtomic(path, bytes));

    IdentityRecord r;
    std::memset(&r, 'x', sizeof r);
    ASSERT_EQ(LoadBaseMessageFile(r, path.c_str()), 0);
    // Unlike DecodeBaseMessage, loading from a file keeps the blanks inside and after the name:
    // four units of text and 11 of padding make the full 15.
    EXPECT_EQ(Utf8(r.name), "欧阳 明" + std::string(11, ' '));
    EXPECT_EQ(Utf8(r.address), "北京市东城区示例胡同1号" + std::string(23, ' '));
    EXPECT_EQ(Utf8(r.issuer), "北京市公安局东城分局     ");
    // The validity period still loses its blanks here, since it is formatted as dates and not
    // copied as text.
    EXPECT_EQ(Utf8(r.validPeriod), "2005.01.01-长期");
    EXPECT_STREQ(r.idNumber, "11010119900101123X");
    EXPECT_STREQ(r.photoPath, "");
}

TEST_F(LoadBaseMessageFileTest, ShortFileDecodesWhatItHas)
{
    Message m{};
    Put(m, 0, "李四");
    const std::string path = dir.file("short.txt");
    // Only ten bytes are written: four for 李四 and six zero bytes. The load still returns 0, and
    // the number, whose slot starts at byte 122, must come out empty.
    ASSERT_TRUE(WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(m.data()), 10)));
    IdentityRecord r;
    ASSERT_EQ(LoadBaseMessageFile(r, path.c_str()), 0);
    EXPECT_EQ(Utf8(r.name), "李四");
    EXPECT_STREQ(r.idNumber, "");
}

} // namespace

// The quick looks at a block rest on one fact of the GBK conversion: a code unit becomes a
// single byte below 0x80 only when it is that very character. Checked for every unit.
TEST(QuickLooks, OnlyAnAsciiUnitConvertsToAnAsciiByte)
{
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        const uint8_t src[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        char out[8] = {};
        const size_t n = GbkFromUcs2(src, 1, out, 4);
        // A '?' result is exempt, so a quick look cannot take that byte as proof of the unit
        // behind it.
        if (n == 1 && static_cast<unsigned char>(out[0]) < 0x80 && out[0] != '?') {
            ASSERT_EQ(static_cast<unsigned char>(out[0]), unit) << std::hex << unit;
        }
    }
}

TEST(QuickLooks, AnswerAsTheDecodedRecordDoes)
{
    struct Case {
        std::string name;
        std::string sex;
        std::string number;
    };
    // These are inputs where a shortcut on the raw units could part from the decoder: names of
    // white space only, an empty block, full-width letters and digits that are not their ASCII
    // likes, a number of ten characters and one ending in '?'.
    const Case cases[] = {{"张三", "1", "11010119900101123X"}, {" \t ", "2", "110101199001011234"},
                          {"", "", ""},                     {"ａ", "１", "１1010119900101123X"},
                          {"\r\n", "1", "1101011990"},      {"x", "?", "11010119900101123?"}};
    for (const Case& c : cases) {
        Message m{};
        Put(m, 0, c.name);
        Put(m, 30, c.sex);
        Put(m, 122, c.number);
        const IdentityRecord r = Decode(m);
        SCOPED_TRACE(c.number);
        // Each quick look is held against the decoded record, not against a written-down answer,
        // so a change to the decoding must be carried over to these functions.
        EXPECT_EQ(HoldsNoCard(m.data()), r.name[0] == '\0');
        EXPECT_EQ(SexOfHolder(m.data()) == HolderSex::Male, Utf8(r.sex) == "男");
        char name[32];
        DecodeName(name, m.data());
        EXPECT_STREQ(name, r.name);
        // The record's own number gives a match in every case. The others include a ten-character
        // prefix of the full number, which must not match it, and the empty text.
        for (const char* number : {r.idNumber, "11010119900101123X", "1101011990", "", "11010119900101123?"})
            EXPECT_EQ(IdNumberIs(m.data(), number), std::strcmp(r.idNumber, number) == 0) << number;
    }
}
