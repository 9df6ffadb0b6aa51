// Decoding of every kind of card by the layout table, the quick looks per kind, and a
// site's layout file over the built-in table.
#include "common/record/card_layout.h"
#include "common/record/identity_record.h"
#include "common/record/country_names.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>
#include <cstring>
#include <string>

namespace {

using Message = std::array<uint8_t, kBaseMessageSize>;

// A block of blanks with UTF-8 texts put at byte offsets, as a card holds them.
Message Block(std::initializer_list<std::pair<int, std::string>> texts)
{
    // Zeroed high bytes and a space in each low byte make the block a run of UTF-16 little-endian
    // blanks.
    Message m{};
    for (size_t i = 0; i < m.size(); i += 2)
        m[i] = ' ';
    // Offsets count bytes while a character takes two, so {122, "GBR"} fills bytes 122 to 127. The
    // end of the block is not checked, so offset plus twice the length must stay within
    // kBaseMessageSize. An empty text leaves the blanks as they are.
    for (const auto& [offset, utf8] : texts) {
        const std::u16string units = Ucs2FromUtf8(utf8);
        for (size_t i = 0; i < units.size(); ++i) {
            m[offset + 2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
            m[offset + 2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
        }
    }
    return m;
}

// Record fields hold GBK and the literals in this file are UTF-8, so decoded text passes through
// here before it is compared.
std::string Utf8(const char* gbk) { return Utf8FromGbk(gbk); }

// 29 + 2 + 29 characters take 120 bytes, which fills the space from offset 0 right up to the sex
// code at 120.
const std::string kLongEnglishName = std::string(29, 'A') + ", " + std::string(29, 'B'); // 60 characters

// The 15 characters of the number end at byte 152, exactly where the nationality starts, with no
// blank between them. QuickLooksFollowTheKind relies on this.
Message ForeignerBlock(const std::string& englishName)
{
    return Block({{0, englishName}, {120, "2"}, {122, "GBR910086021401"}, {152, "GBR"}, {158, "费雅丽"},
                  {188, "20190403"}, {204, "20290403"}, {220, "19860214"}, {236, "01"}, {240, "9100"}, {248, "I"}});
}

// The blank inside the name is there to be removed by decoding. The pass number's nine characters
// run from 220 to 238, where the issue count follows directly.
Message PermitBlock()
{
    return Block({{0, "陈 家乐"}, {30, "1"}, {36, "19900315"}, {52, "云溪省青禾市港湾路8号"}, {122, "810000199003150031"},
                  {158, "青禾市公安局"}, {188, "20210705"}, {204, "20260705"}, {220, "H90031500"}, {238, "02"}, {248, "J"}});
}

Message Foreigner2023Block()
{
    // Bytes of the 2023 card outside number and validity are not certain: fill them.
    return Block({{0, "NOVAK PETRA"}, {30, "1"}, {122, "910956197509210017"}, {188, "20240110"}, {204, "20340110"},
                  {220, "X1"}, {248, "Y"}});
}

IdentityRecord Decode(const Message& m, bool* known = nullptr)
{
    IdentityRecord r;
    // Filling the record with 'x' first exposes a field the decoder leaves untouched: it would
    // show as a run of x instead of an empty string. IdentityRecord must stay a plain struct for
    // this to be allowed.
    std::memset(&r, 'x', sizeof r);
    const bool ok = DecodeBaseMessage(r, m.data());
    if (known)
        *known = ok;
    return r;
}

// One row per record field: its name for the trace, a getter, and the text expected for each of
// the three kinds. The getter is a plain function pointer, so the lambdas put there cannot capture
// anything.
struct Expected {
    const char* field;
    std::string (*get)(const IdentityRecord&);
    const char* foreigner;
    const char* permit;
    const char* foreigner2023;
};

// Expands to two initialisers, the member's name and its getter, so a table row has five entries
// although it appears to have four.
#define FIELD(member) #member, [](const IdentityRecord& r) { return Utf8(r.member); }

TEST(CardKinds, EveryFieldOfEveryKind)
{
    // An empty text means that the kind must not deliver the field, even where the block holds
    // something: the 2023 block has a name and a sex code, yet both must decode to nothing. Dates
    // are rewritten on the way, 19860214 to 1986年02月14日 and a start and end to
    // 2019.04.03-2029.04.03. The English name keeps its blank while the Chinese name loses it.
    const Expected table[] = {
        {FIELD(name), "费雅丽", "陈家乐", ""},
        {FIELD(englishName), "FAIRWEATHER, ALEX", "", ""},
        {FIELD(sex), "女", "男", ""},
        {FIELD(nation), "", "", ""},
        {FIELD(nationality), "GBR", "", ""},
        {FIELD(birthDate), "1986年02月14日", "1990年03月15日", ""},
        {FIELD(address), "", "云溪省青禾市港湾路8号", ""},
        {FIELD(idNumber), "GBR910086021401", "810000199003150031", "910956197509210017"},
        {FIELD(issuer), "", "青禾市公安局", ""},
        {FIELD(issuerCode), "9100", "", ""},
        {FIELD(validPeriod), "2019.04.03-2029.04.03", "2021.07.05-2026.07.05", "2024.01.10-2034.01.10"},
        {FIELD(passNumber), "", "H90031500", ""},
        {FIELD(issueCount), "", "02", ""},
        {FIELD(cardVersion), "01", "", ""},
        {FIELD(photoPath), "", "", ""},
    };
    bool known[3];
    const IdentityRecord foreigner = Decode(ForeignerBlock("FAIRWEATHER, ALEX"), &known[0]);
    const IdentityRecord permit = Decode(PermitBlock(), &known[1]);
    const IdentityRecord foreigner2023 = Decode(Foreigner2023Block(), &known[2]);
    EXPECT_TRUE(known[0] && known[1] && known[2]);
    EXPECT_EQ(foreigner.cardKind, 'I');
    EXPECT_EQ(permit.cardKind, 'J');
    EXPECT_EQ(foreigner2023.cardKind, 'Y');
    for (const Expected& row : table) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(row.get(foreigner), row.foreigner);
        EXPECT_EQ(row.get(permit), row.permit);
        EXPECT_EQ(row.get(foreigner2023), row.foreigner2023);
    }
}

TEST(CardKinds, ResidentCardsKeepTheirKindAndNothingElse)
{
    // A blank at byte 248 marks a resident card.
    for (const char* kind : {" ", ""}) {
        const IdentityRecord r = Decode(Block({{0, "张三"}, {30, "1"}, {32, "01"}, {122, "11010119900101123X"}, {248, kind}}));
        EXPECT_EQ(r.cardKind, kResidentKind);
        EXPECT_EQ(Utf8(r.nation), "汉");
        // Decode filled the record with 'x' beforehand, so an empty string here means the decoder
        // cleared the field.
        EXPECT_STREQ(r.englishName, "");
        EXPECT_STREQ(r.passNumber, "");
    }
}

TEST(CardKinds, AFullLengthEnglishNameStaysWhole)
{
    ASSERT_EQ(kLongEnglishName.size(), 60u);
    const IdentityRecord r = Decode(ForeignerBlock(kLongEnglishName));
    EXPECT_EQ(Utf8(r.englishName), kLongEnglishName);
    EXPECT_STREQ(r.idNumber, "GBR910086021401"); // the name ends right before the sex code
    // Sized like the record's own field, so the separate name decoder has to manage with the same
    // room and give the same text.
    char name[sizeof r.englishName];
    DecodeEnglishName(name, ForeignerBlock(kLongEnglishName).data());
    EXPECT_STREQ(name, r.englishName);
}

TEST(CardKinds, AnUnknownKindDecodesToNothing)
{
    // "i" shows that the kind is case-sensitive, as 'I' is a known one. "居" is U+5C45, whose low
    // byte alone would read as the letter E, so the high byte has to be looked at as well.
    for (const char* kind : {"Q", "居", "i"}) {
        SCOPED_TRACE(kind);
        Message m = PermitBlock();
        const std::u16string unit = Ucs2FromUtf8(kind);
        m[248] = static_cast<uint8_t>(unit[0] & 0xFF);
        m[249] = static_cast<uint8_t>(unit[0] >> 8);
        bool known = true;
        const IdentityRecord r = Decode(m, &known);
        EXPECT_FALSE(known);
        // The kind is still recorded when it is unknown, so a caller can say which one it met.
        EXPECT_EQ(r.cardKind, CardKindOf(m.data()));
        EXPECT_STREQ(r.name, "");
        EXPECT_STREQ(r.sex, "");
        EXPECT_STREQ(r.idNumber, "");
        EXPECT_STREQ(r.validPeriod, "");
        EXPECT_EQ(IdNumberOfMessage(m.data()), "");
        // The number does stand at this offset in the block, but without a layout for the kind it
        // must not be matched.
        EXPECT_FALSE(IdNumberIs(m.data(), "810000199003150031"));
        // A card of an unknown kind must not be mistaken for an empty slot.
        EXPECT_FALSE(HoldsNoCard(m.data()));
    }
}

TEST(CardKinds, QuickLooksFollowTheKind)
{
    const Message foreigner = ForeignerBlock("FAIRWEATHER, ALEX");
    EXPECT_TRUE(IdNumberIs(foreigner.data(), "GBR910086021401"));
    // The nationality right after the number is no part of it.
    EXPECT_FALSE(IdNumberIs(foreigner.data(), "GBR910086021401GBR"));
    EXPECT_EQ(IdNumberOfMessage(foreigner.data()), "GBR910086021401");
    EXPECT_EQ(SexOfHolder(foreigner.data()), HolderSex::Female);
    // The block has a "1" at byte 30, where a permit keeps the sex, but for this kind it must not
    // be taken as one.
    EXPECT_EQ(SexOfHolder(Foreigner2023Block().data()), HolderSex::Unknown);
    EXPECT_EQ(SexOfHolder(PermitBlock().data()), HolderSex::Male);

    // A filter may give the Chinese or the English name; letter case and the blank in the card's
    // "FAIRWEATHER, ALEX" make no difference.
    for (const char* filter : {"费雅丽", "FAIRWEATHER,ALEX", "fairweather,alex"})
        EXPECT_TRUE(NameFilterMatches(foreigner.data(), GbkFromUtf8(filter).c_str())) << filter;
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(NameFilterMatches(foreigner.data(), "FAIRWEATHER"));
    EXPECT_TRUE(NameFilterMatches(PermitBlock().data(), GbkFromUtf8("陈家乐").c_str()));

    // A card without a name is still a card; a slot of blanks is none.
    EXPECT_FALSE(HoldsNoCard(Foreigner2023Block().data()));
    EXPECT_FALSE(HoldsNoCard(ForeignerBlock("A").data()));
    // The mark of the kind alone does not make a card.
    EXPECT_TRUE(HoldsNoCard(Block({{248, "Y"}}).data()));
    EXPECT_TRUE(HoldsNoCard(Block({}).data()));
}

TEST(CardLayoutFile, OverridesFieldsAndAddsKinds)
{
    TempDir dir;
    const std::string path = dir.file("CardLayout.ini");
    // Three sections for three uses: [Y] changes a built-in kind, [K] adds a new one, and [blank]
    // changes the resident card.
    ASSERT_TRUE(WriteFileAtomic(path, "[Y]\r\nName=0,30\r\nIdNumber=126,32\r\nKindName=2023 card\r\n"
                                      "[K]\r\nFace=I\r\nIdNumber=122,36\r\nSex=\r\n"
                                      "[blank]\r\nAddress=52,70\r\nIssuer=\r\n"));
    std::vector<CardLayoutProblem> problems;
    const CardLayoutTable table = ApplyCardLayoutFile(BuiltInCardLayouts(), path.c_str(), &problems);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front().Line();

    const CardLayout* y = table.Find('Y');
    ASSERT_NE(y, nullptr);
    EXPECT_EQ((*y)[CardField::Name].offset, 0);
    EXPECT_EQ((*y)[CardField::Name].length, 30);
    EXPECT_EQ((*y)[CardField::IdNumber].offset, 126);
    EXPECT_EQ(y->name, "2023 card");

    const CardLayout* k = table.Find('K');
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->face, CardFace::Foreigner);
    EXPECT_EQ((*k)[CardField::IdNumber].length, 36);
    EXPECT_FALSE((*k)[CardField::Sex].present()); // an empty value: the kind lacks the field
    EXPECT_FALSE((*table.Find(kResidentKind))[CardField::Issuer].present());

    // Decoding goes by the table it is given.
    IdentityRecord r;
    Message m = Foreigner2023Block();
    // The file moved the number from 122 to 126, two characters further on, and 32 bytes hold 16
    // characters: 910956197509210017 loses its leading "91". The name, absent from the built-in
    // layout of this kind, now decodes.
    ASSERT_TRUE(DecodeBaseMessageWith(r, m.data(), table));
    EXPECT_EQ(Utf8(r.name), "NOVAKPETRA");
    EXPECT_STREQ(r.idNumber, "0956197509210017");
    // The same bytes under the new kind give the whole number, since [K] puts it at 122 with 36
    // bytes for 18 characters. Changing the low byte is enough because the high byte is already 0.
    m[248] = 'K';
    ASSERT_TRUE(DecodeBaseMessageWith(r, m.data(), table));
    EXPECT_STREQ(r.idNumber, "910956197509210017");
}

// Hostile layout files: each mistake is named with its section, key and value and what
// was wrong, and nothing of it is used: a bad span keeps the field where it was (an
// offset out of range is not taken as 0), a section with overlapping fields or a new kind
// without a face is not used at all.
TEST(CardLayoutFile, EveryMistakeIsNamedAndRefused)
{
    // Each file holds one mistake and must give exactly one problem line.
    struct Case {
        const char* file;
        const char* line; // the problem's line, UTF-8
        char kind;        // the kind whose layout must stay built in, or 0 for no new kind
    };
    // The spans sit at the limits of single rules. 250 + 10 passes the end of the 256 bytes, while
    // 240 + 16 just fits but covers the kind at 248. 31 and 121 are odd and would cut a two-byte
    // character. EnglishName=0,130 runs over the sex code at 120, and Name=0,40 does the same to a
    // resident's at 30; for such overlaps the whole section is dropped.
    const Case cases[] = {
        {"[I]\r\nIdNumber=99999999999,30\r\n", "[I] IdNumber=99999999999,30: 偏移和长度应为整数，且不超过 256，未采用", 'I'},
        {"[I]\r\nIdNumber=122,99999999999\r\n", "[I] IdNumber=122,99999999999: 偏移和长度应为整数，且不超过 256，未采用", 'I'},
        {"[I]\r\nIdNumber=-2,30\r\n", "[I] IdNumber=-2,30: 超出 256 字节的文本块，未采用", 'I'},
        {"[I]\r\nIdNumber=250,10\r\n", "[I] IdNumber=250,10: 超出 256 字节的文本块，未采用", 'I'},
        {"[I]\r\nIdNumber=122,31\r\n", "[I] IdNumber=122,31: 偏移和长度应为偶数，未采用", 'I'},
        {"[I]\r\nIdNumber=121,30\r\n", "[I] IdNumber=121,30: 偏移和长度应为偶数，未采用", 'I'},
        {"[I]\r\nIdNumber=240,16\r\n", "[I] IdNumber=240,16: 盖住了第 248 字节的证件类型，未采用", 'I'},
        {"[I]\r\nIdNumber=122,0\r\n", "[I] IdNumber=122,0: 长度为 0（去掉字段请留空），未采用", 'I'},
        {"[I]\r\nIdNumber=\r\n", "[I] IdNumber=: 证件号码不能去掉，未采用", 'I'},
        {"[I]\r\nIdNumber=122\r\n", "[I] IdNumber=122: 应为“偏移,长度”（字节），未采用", 'I'},
        {"[I]\r\nIdNumber=abc,30\r\n", "[I] IdNumber=abc,30: 偏移和长度应为整数，且不超过 256，未采用", 'I'},
        {"[I]\r\nIdNumber=122,30,4\r\n", "[I] IdNumber=122,30,4: 偏移和长度应为整数，且不超过 256，未采用", 'I'},
        {"[I]\r\nIdNumber=122 , 30\r\n", "[I] IdNumber=122 , 30: 偏移和长度应为整数，且不超过 256，未采用", 'I'},
        {"[I]\r\nEnglishName=0,130\r\n", "[I]: EnglishName 与 Sex 重叠，该节未采用", 'I'},
        {"[blank]\r\nName=0,40\r\n", "[blank]: Name 与 Sex 重叠，该节未采用", kResidentKind},
        {"[I]\r\nIdNumbr=122,30\r\n", "[I] IdNumbr=122,30: 不认识的键，未采用", 'I'},
        {"[I]\r\nFace=J\r\n", "[I] Face=J: Face 只用于新的证件类型，未采用", 'I'},
        {"[XY]\r\nIdNumber=122,36\r\n", "[XY]: 节名应为 blank 或一个字符（证件类型），该节未采用", 0},
        {"[?]\r\nIdNumber=122,36\r\n", "[?]: 节名应为 blank 或一个字符（证件类型），该节未采用", 0},
        {"[Z]\r\nIdNumber=122,36\r\n", "[Z] Face=: 新的证件类型要有 Face=blank、I 或 J，该节未采用", 0},
        {"[Z]\r\nFace=Q\r\nIdNumber=122,36\r\n", "[Z] Face=Q: 新的证件类型要有 Face=blank、I 或 J，该节未采用", 0},
    };
    TempDir dir;
    const std::string path = dir.file("CardLayout.ini");
    const CardLayoutTable builtIn = BuiltInCardLayouts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteFileAtomic(path, GbkFromUtf8(c.file)));
        std::vector<CardLayoutProblem> problems;
        const CardLayoutTable table = ApplyCardLayoutFile(builtIn, path.c_str(), &problems);
        // An assertion that ends the test, because the next line reads the first problem.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Line(), c.line);
        // A refused section for a new kind must not leave a half-made layout in the table.
        EXPECT_EQ(table.layouts.size(), builtIn.layouts.size());
        // All the fields are compared, so a mistake in one key must not disturb the others either.
        if (c.kind != 0)
            EXPECT_EQ(table.Find(c.kind)->fields, builtIn.Find(c.kind)->fields);
    }
}

TEST(CardLayoutFile, MissingFileKeepsTheBuiltInTable)
{
    // The list of problems is optional and left out here.
    const CardLayoutTable table = ApplyCardLayoutFile(BuiltInCardLayouts(), "/nonexistent/CardLayout.ini");
    EXPECT_EQ(table.layouts.size(), BuiltInCardLayouts().layouts.size());
    EXPECT_EQ(CardKindName('J'), GbkFromUtf8("港澳台居民居住证"));
    EXPECT_EQ(CardKindName('\0'), GbkFromUtf8("居民身份证"));
    // An unknown kind still gets a printable name, a question mark followed by its character.
    EXPECT_EQ(CardKindName('Q'), "?Q");
}

} // namespace

namespace {

// The nationality a foreigner's card gives is shown by its Chinese name, by the letters of
// the 2017 card or the digits of the 2023 card; a code the table lacks is shown as it is.
TEST(CountryNames, LettersAndDigitsGiveTheChineseName)
{
    struct Case {
        const char* code;
        const char* name; // null: not in the table
    };
    // The lookup is exact: lower case, a fourth letter and an empty code all find nothing.
    for (const Case& c : {Case{"DEU", "德国"}, Case{"276", "德国"}, Case{"GBR", "英国"}, Case{"826", "英国"},
                          Case{"USA", "美国"}, Case{"KOR", "韩国"}, Case{"004", "阿富汗"}, Case{"XXX", nullptr},
                          Case{"956", nullptr}, Case{"deu", nullptr}, Case{"DEUX", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.code);
        const char* name = CountryNameOfCode(c.code);
        // A null pointer must not reach std::string, so both sides turn a missing name into the
        // same marker before they are compared.
        EXPECT_EQ(name ? std::string(name) : "<none>", c.name ? c.name : "<none>");
        // Unlike the name from the lookup, this text is GBK and has to be converted first; an
        // unknown code comes back unchanged.
        EXPECT_EQ(Utf8FromGbk(NationalityText(c.code)), c.name ? c.name : c.code);
    }
    // The sets find duplicates: insert reports false for a code already seen, which would make a
    // lookup by that code ambiguous.
    std::set<std::string> letters, digits;
    for (size_t i = 0; i < kCountryNameCount; ++i) {
        const CountryName& country = kCountryNames[i];
        SCOPED_TRACE(country.letters);
        EXPECT_TRUE(std::regex_match(country.letters, std::regex("[A-Z]{3}")));
        EXPECT_TRUE(std::regex_match(country.digits, std::regex("[0-9]{3}")));
        EXPECT_TRUE(letters.insert(country.letters).second && digits.insert(country.digits).second);
        // The name must survive conversion to GBK, the encoding in which NationalityText delivers
        // it.
        EXPECT_FALSE(GbkFromUtf8(country.name).empty());
    }
    // A lower bound on the size, so that losing a large part of the table does not go unnoticed
    // while the remaining rows are well formed.
    EXPECT_GT(kCountryNameCount, 240u);
}

} // namespace
