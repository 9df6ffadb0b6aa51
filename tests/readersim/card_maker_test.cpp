// Cards made by the card maker and by the mkcard tool decode to exactly the fields given.
#include "readersim/card_fields.h"
#include "readersim/demo_deck.h"
#include "platform/gbk.h"
#include "common/record/identity_record.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>

namespace {

// Holds the decoded texts that differ in form from the card's input, such as a name for a code or
// a formatted date. The other fields are compared with the input itself.
struct Expected {
    const char* name;
    const char* sex;
    const char* nation;
    const char* birthDate;
    const char* validPeriod;
};

// The decoder gets a bare pointer without a length, so the message must be complete. The record
// starts zeroed, which keeps fields that the decoder does not set from holding random values.
IdentityRecord Decode(const std::string& message)
{
    IdentityRecord record{};
    DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(message.data()));
    return record;
}

// Takes the expected texts from two sources: e for fields that change in decoding and f for those
// that should come back as they went in. Chinese text is converted from the UTF-8 of this source
// to GBK first, because the record holds GBK.
void ExpectRecord(const IdentityRecord& r, const CardFields& f, const Expected& e)
{
    EXPECT_EQ(r.name, GbkFromUtf8(e.name));
    EXPECT_EQ(r.sex, GbkFromUtf8(e.sex));
    EXPECT_EQ(r.nation, GbkFromUtf8(e.nation));
    EXPECT_EQ(r.birthDate, GbkFromUtf8(e.birthDate));
    EXPECT_EQ(r.address, GbkFromUtf8(f.address));
    EXPECT_EQ(r.idNumber, f.idNumber);
    EXPECT_EQ(r.issuer, GbkFromUtf8(f.issuer));
    EXPECT_EQ(r.validPeriod, GbkFromUtf8(e.validPeriod));
    // Only the first character is compared. An empty kind is still well defined here and gives a
    // zero character.
    EXPECT_EQ(r.cardKind, f.kind[0]);
    EXPECT_EQ(r.englishName, f.englishName);
    EXPECT_EQ(r.nationality, f.nationality);
    EXPECT_EQ(r.passNumber, f.passNumber);
}

std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are; on Windows, text mode would change line ends inside
    // a message.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool is built into the same folder as the tests.
QString MkcardPath()
{
    return QCoreApplication::applicationDirPath() + "/mkcard";
}

TEST(DemoDeck, EveryCardDecodesToItsPerson)
{
    const Expected expected[] = {
        {"陈晓", "男", "汉", "1985年03月12日", "2015.06.01-2035.06.01"},
        {"林雨晴", "女", "汉", "1992年07月25日", "2018.01.10-2028.01.10"},
        {"欧阳明月", "女", "回", "1978年09月04日", "2012.10.20-2032.10.20"},
        {"岚", "女", "汉", "2001年02月17日", "2019.03.05-2029.03.05"},
        {"巴特尔", "男", "蒙古", "1969年05月30日", "2009.07.16-2029.07.16"},
        {"卓玛", "女", "藏", "1995年11月11日", "2016.08.22-2036.08.22"},
        {"王建国", "男", "汉", "1950年08月08日", "2010.03.15-长期"},
        {"安德烈", "男", "外国血统中国籍人士", "1988年01月01日", "2020.05.06-2040.05.06"},
        {"赵一鸣", "男", "汉", "2008年06月20日", "2024.09.01-2034.09.01"},
        {"苏小梅", "女", "壮", "1973年04月19日", "2014.02.28-2034.02.28"},
        {"费雅丽", "女", "", "1986年02月14日", "2019.04.03-2029.04.03"},
        {"陈家乐", "男", "", "1990年03月15日", "2021.07.05-2031.07.05"},
        {"", "", "", "", "2024.01.10-2034.01.10"},
    };
    const std::vector<DemoCard> deck = DemoDeck();
    ASSERT_EQ(deck.size(), std::size(expected));
    for (size_t i = 0; i < deck.size(); ++i) {
        SCOPED_TRACE(deck[i].cardName);
        const BuiltMessage built = BuildBaseMessage(deck[i].fields);
        ASSERT_EQ(built.error, "");
        ExpectRecord(Decode(std::string(built.bytes.begin(), built.bytes.end())), deck[i].fields, expected[i]);
        EXPECT_TRUE(i == 0 || deck[i - 1].cardName < deck[i].cardName);
    }
    EXPECT_EQ(deck[1].fields.idNumber, "91010519920725014X");
    EXPECT_EQ(Ucs2FromUtf8(deck[1].fields.address).size(), 35u);
}

// The rule weights the 17 digits, adds them and maps the remainder by 11 to a character. All zeros
// leave 0, which gives '1'. A remainder of 2 gives 'X', the one result that is not a digit.
TEST(CardFields, IdCheckCharacter)
{
    const std::pair<const char*, char> cases[] = {
        {"11010519491231002", 'X'}, {"91010219850312011", '9'}, {"94042119951111010", '0'},
        {"96020319730419010", '2'}, {"00000000000000000", '1'},
    };
    for (const auto& [digits, check] : cases)
        EXPECT_EQ(IdCheckCharacter(digits), check) << digits;
}

TEST(CardFields, BadFieldsAreNamed)
{
    // Starts from a card that builds without error, so the single changed field is the only
    // possible cause of a refusal.
    const CardFields good = DemoDeck().front().fields;
    struct Case {
        // A pointer to member lets each row choose the field to spoil, so one loop serves all the
        // fields.
        std::string CardFields::*field;
        std::string value;
        const char* label;
    };
    // The cases cover empty and overlong text, codes and dates with the wrong number of digits, a
    // lower-case x in the ID, and a date with dashes. The last one resembles the word for
    // long-term validity but is not it.
    const Case cases[] = {
        {&CardFields::name, "", "name"},
        {&CardFields::name, "一二三四五六七八九十一二三四五六", "name"},
        {&CardFields::sex, "12", "sex"},
        {&CardFields::nation, "1", "nation"},
        {&CardFields::birth, "1985031", "birth"},
        {&CardFields::address, std::string(36, 'a'), "address"},
        {&CardFields::idNumber, "91010219850312011x", "id"},
        {&CardFields::idNumber, "9101021985031201", "id"},
        {&CardFields::issuer, "\xF0\x9F\x98\x80", "issuer"}, // outside the basic plane
        {&CardFields::validFrom, "2015-06-01", "valid-from"},
        {&CardFields::validTo, "长久", "valid-to"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps an earlier bad value from causing the later errors.
        CardFields fields = good;
        fields.*c.field = c.value;
        const std::string error = BuildBaseMessage(fields).error;
        // rfind with position 0 can match only at the start, so the message must begin with the
        // label. If the bad value were accepted, the empty error would fail here as well.
        EXPECT_EQ(error.rfind(c.label, 0), 0u) << c.value << ": " << error;
    }
}

TEST(CardFields, EachKindChecksItsOwnFields)
{
    const std::vector<DemoCard> deck = DemoDeck();
    struct Case {
        // Positions in the deck. Inserting or reordering cards there means changing these numbers
        // too.
        size_t card; // 10: foreigner's card of 2017, 11: residence permit, 12: of 2023
        std::string CardFields::*field;
        std::string value;
        const char* label;
    };
    // The same field has different rules for each kind of card. The ID given to card 11 has the
    // right check character for an ordinary card and is still refused on a residence permit. A
    // nation code, which an ordinary card needs, is an error on the foreigner's card of 2017.
    const Case cases[] = {
        {10, &CardFields::englishName, "smith", "english-name"},
        {10, &CardFields::englishName, std::string(61, 'A'), "english-name"},
        {10, &CardFields::nationality, "GB", "nationality"},
        {10, &CardFields::idNumber, "GBR91008602140", "id"},
        {10, &CardFields::nation, "01", "nation"}, // not on this kind of card
        {11, &CardFields::idNumber, "910102198503120119", "id"},
        {11, &CardFields::issueCount, "2", "issue-count"},
        {11, &CardFields::passNumber, "H900315001", "pass-number"},
        {12, &CardFields::idNumber, "810000199003150031", "id"},
        {12, &CardFields::name, "X", "name"},
        {12, &CardFields::kind, "Z", "kind"},
    };
    for (const Case& c : cases) {
        // at() throws if the deck becomes too short, where plain indexing would read beyond its
        // end.
        CardFields fields = deck.at(c.card).fields;
        fields.*c.field = c.value;
        const std::string error = BuildBaseMessage(fields).error;
        EXPECT_EQ(error.rfind(c.label, 0), 0u) << c.value << ": " << error;
    }
}

TEST(Mkcard, MakesACardFromOptionsAndAPicture)
{
    TempDir dir;
    // The picture is plain and large; the tool has to turn it into a photo file of at most 1024
    // bytes, checked at the end.
    QImage picture(300, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("face.png"))));
    // The spaces inside the name and after the address are there to be removed: the expected name
    // has none, and the address is compared with a trimmed copy.
    const CardFields f{"司马 相如", "9", "57", "19991231", "某省某市某路1号 ", "12345619991231123X",
                       "某市公安局", "20200101", "长期"};
    QProcess mkcard;
    mkcard.start(MkcardPath(), {"--name", QString::fromStdString(f.name), "--sex", "9", "--nation", "57",
                                "--birth", "19991231", "--address", QString::fromStdString(f.address), "--id",
                                QString::fromStdString(f.idNumber), "--issuer", QString::fromStdString(f.issuer),
                                "--from", "20200101", "--to", "长期", "--photo",
                                QString::fromStdString(dir.file("face.png")),
                                QString::fromStdString(dir.file("one"))});
    // Must come before the exit code is read, which means nothing until the process has ended. It
    // also fails if the tool could not be started, and the error string then says why. The limit
    // is 30 seconds.
    ASSERT_TRUE(mkcard.waitForFinished(30000)) << mkcard.errorString().toStdString();
    ASSERT_EQ(mkcard.exitCode(), 0) << mkcard.readAllStandardError().toStdString();
    // The last argument is a path without an extension; the tool adds .msg for the message and
    // .wlt for the photo.
    const std::string message = ReadAll(dir.path() / "one.msg");
    // Stops here on a short file, because Decode passes no length on and would read past its end.
    ASSERT_EQ(message.size(), 256u);
    CardFields trimmed = f;
    trimmed.address = "某省某市某路1号";
    // Sex code 9 decodes to the word for female, and nation code 57 to the word for "other". The
    // end date is a word and not a date, so it stays unformatted after the dash.
    ExpectRecord(Decode(message), trimmed, {"司马相如", "女", "其他", "1999年12月31日", "2020.01.01-长期"});
    EXPECT_LE(std::filesystem::file_size(dir.path() / "one.wlt"), 1024u);
}

TEST(Mkcard, RefusesBadInputWithAMessage)
{
    TempDir dir;
    const QStringList cases[] = {
        {"--name", "张三", QString::fromStdString(dir.file("x"))},                  // no picture
        {"--name", "张三", "--photo", "/nonexistent.png", QString::fromStdString(dir.file("x"))},
        {"--demo"},                                                                // missing DIR
    };
    for (const QStringList& args : cases) {
        QProcess mkcard;
        mkcard.start(MkcardPath(), args);
        // Each case starts a process of its own, so one refusal cannot affect the next.
        ASSERT_TRUE(mkcard.waitForFinished(30000)) << mkcard.errorString().toStdString();
        EXPECT_NE(mkcard.exitCode(), 0) << args.join(' ').toStdString();
        // A failing exit code alone is not enough: the user must also get a message, and on the
        // error stream.
        EXPECT_FALSE(mkcard.readAllStandardError().isEmpty());
    }
    // Both cases that name x as their output share this check; nothing may be left behind when the
    // picture is missing or unreadable.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.msg"));
}

TEST(Mkcard, DemoWritesTheDeckAndListsIt)
{
    TempDir dir;
    QProcess mkcard;
    // The folder "deck" does not exist yet, so the tool has to create it.
    mkcard.start(MkcardPath(), {"--demo", QString::fromStdString(dir.file("deck"))});
    ASSERT_TRUE(mkcard.waitForFinished(30000)) << mkcard.errorString().toStdString();
    ASSERT_EQ(mkcard.exitCode(), 0);
    // The listing is read as UTF-8, and only the ID numbers are looked for, which leaves its
    // layout free to change.
    const QString listing = QString::fromUtf8(mkcard.readAllStandardOutput());
    for (const DemoCard& card : DemoDeck()) {
        EXPECT_TRUE(listing.contains(QString::fromStdString(card.fields.idNumber)));
        const BuiltMessage built = BuildBaseMessage(card.fields);
        // The tool must write the same bytes as the library call. Since the deck test above
        // decodes those bytes, the files need no decoding here.
        EXPECT_EQ(ReadAll(dir.path() / "deck" / (card.cardName + ".msg")),
                  std::string(built.bytes.begin(), built.bytes.end()));
        EXPECT_LE(std::filesystem::file_size(dir.path() / "deck" / (card.cardName + ".wlt")), 1024u);
    }
}

} // namespace
