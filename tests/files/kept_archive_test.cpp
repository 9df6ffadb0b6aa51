// The archive kept as columns: what one read piece by piece (in two parts for a large
// file) keeps must be what one read of the whole file says, under every profile rule;
// and after a station's writes the columns followed without a whole read must be those
// a whole read would make.
#include "common/files/kept_archive.h"

#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/record/card_layout.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "platform/profile_lines.h"
#include "common/record/settings.h"
#include "settings_archive.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A card text with a name, a sex and a number, and for a foreigner's card its nationality,
// each where the kind's built-in layout keeps it (UCS-2LE, blank-padded as a reader gives them).
std::string Card(const std::string& nameUtf8, bool male, const std::string& number, char kind = kResidentKind,
                 const std::string& nationality = "")
{
    std::string block(kBaseMessageSize, '\0');
    const CardLayout& layout = *BuiltInCardLayouts().Find(kind);
    const auto put = [&](CardField field, const std::u16string& text) {
        const FieldSpan& span = layout[field];
        for (int i = 0; i < span.chars(); ++i) {
            const char16_t c = i < int(text.size()) ? text[size_t(i)] : u' ';
            block[size_t(span.offset + 2 * i)] = static_cast<char>(c & 0xFF);
            block[size_t(span.offset + 2 * i + 1)] = static_cast<char>(c >> 8);
        }
    };
    put(CardField::Name, Ucs2FromUtf8(nameUtf8));
    put(CardField::Sex, male ? u"1" : u"2");
    put(CardField::IdNumber, Ucs2FromUtf8(number));
    put(CardField::Nationality, Ucs2FromUtf8(nationality));
    if (kind != kResidentKind)
        block[kCardKindOffset] = kind;
    return block;
}

std::string NumberOf(int n)
{
    char number[24];
    std::snprintf(number, sizeof number, "1101011990%08d", n);
    return number;
}

// Every fifth card a foreigner's, of one of three nationalities.
std::string CardOf(int n)
{
    const char* const nationalities[] = {"GBR", "USA", "FRA"};
    return n % 5 ? Card(n % 3 ? "王芳" : "李 强", n % 2, NumberOf(n))
                 : Card("林海", n % 2, NumberOf(n), 'I', nationalities[n / 5 % 3]);
}

std::string InfoOf(int n) { return EncodeProfileStruct(CardOf(n).data(), kBaseMessageSize); }

std::string StampOf(int n)
{
    const SystemTime time{2020, 5, 0, uint16_t(1 + n % 28), uint16_t(n % 24), uint16_t(n % 60), 7, 0};
    return EncodeProfileStruct(&time, sizeof time);
}

// What the columns keep of a row, for comparing two sets of columns.
using RowView = std::tuple<int, uint64_t, uint64_t, bool, int, uint64_t, std::string, std::string, std::string, char,
                           std::string>;
std::vector<RowView> RowsOf(const ArchiveColumns& columns)
{
    std::vector<RowView> rows;
    for (size_t row = 0; row < columns.Rows(); ++row) {
        const ArchiveColumns::CardGroup group = columns.GroupAt(columns.Group(row));
        rows.emplace_back(columns.Slot(row), columns.Offset(row), columns.Length(row), columns.IsEmpty(row),
                          static_cast<int>(columns.Sex(row)), columns.TimeKey(row), std::string(columns.Name(row)),
                          std::string(columns.EnglishKey(row)), std::string(columns.Number(row)), group.kind,
                          group.nationality);
    }
    return rows;
}

} // namespace

// Every form the profile rules allow, in a file large enough to be read in two parts and
// with lines far longer than a piece: each slot's columns must be what the card text, the
// time and the address read by one whole read of the file give.
TEST(KeptArchive, ColumnsAreWhatOneReadOfTheWholeFileSays)
{
    std::string text = "; a comment before any section\r\n";
    int slot = 1;
    const auto canonical = [&](int n) {
        text += "[" + ArchiveSlotName(n) + "]\r\nInfo=" + InfoOf(n) + "\r\nTimeStamp=" + StampOf(n) + "\r\n";
    };
    // The odd forms, each once, then plain sections to past the middle, where the file is split.
    text += "[00001]\nINFO = " + InfoOf(1) + " \ntimestamp=\"" + StampOf(1) + "\"\nAddress=  新地址 \n";
    text += "[00002]\rInfo=" + InfoOf(2) + "\rTimeStamp=" + StampOf(2) + "\r";
    text += "[ 00003 ]\r\nInfo=" + InfoOf(3) + "\r\nInfo=" + InfoOf(99) + "\r\nTimeStamp=" + StampOf(3) + "\r\n";
    text += "[00004]\r\nInfo=" + InfoOf(4).substr(0, 300) + "\r\nTimeStamp=" + StampOf(4) + "\r\n"; // cut value
    text += "[00005]\r\nInfo=" + InfoOf(5) + "\r\n" + std::string(300 * 1024, 'x') + "\r\nTimeStamp=" + StampOf(5) + "\r\n";
    text += "[00006]\r\nTimeStamp=" + StampOf(6) + "\r\n";                                      // no card
    text += "[00007]\r\nInfo=" + InfoOf(7) + "\r\nTimeStamp=20200101\r\n";                     // bad time
    text += "[00008]\r\nAddress=x\r\n";                                                     // blanked
    text += "[Other]\r\nInfo=" + InfoOf(8) + "\r\n";
    text += "[00001]\r\nInfo=" + InfoOf(10) + "\r\n"; // a later section of a name counts for nothing
    for (slot = 9; text.size() < (6u << 20); ++slot)
        canonical(slot);
    // Past the middle: a second section of a name from the first part, and the counter.
    text += "[00002]\r\nInfo=" + InfoOf(11) + "\r\n";
    text += "[summary]\r\ncounter=" + std::to_string(slot - 1) + "\r\n";
    for (int extra = 0; extra < 3; ++extra, ++slot)
        canonical(slot);
    text += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + InfoOf(slot); // the last line without its end

    TempDir dir;
    const std::string path = dir.file("persons.txt");
    std::ofstream(path, std::ios::binary) << text;
    const ArchiveScan whole = ArchiveScan::Load(path.c_str());
    KeptArchive kept(ArchiveColumnSet::Query);
    ASSERT_EQ(kept.Refresh(path), KeptArchive::Look::Reloaded);
    KeptArchive numbers(ArchiveColumnSet::Numbers);
    ASSERT_EQ(numbers.Refresh(path), KeptArchive::Look::Reloaded);
    const ArchiveColumns& columns = kept.Columns();

    EXPECT_EQ(kept.Counter(), whole.Counter());
    std::vector<int> found;
    for (size_t row = 0; row < columns.Rows(); ++row)
        found.push_back(columns.Slot(row));
    ASSERT_EQ(found, whole.Slots());
    for (size_t row = 0; row < columns.Rows(); ++row) {
        const int n = columns.Slot(row);
        SCOPED_TRACE(n);
        uint8_t message[kBaseMessageSize] = {};
        if (!whole.ReadInfo(n, message))
            std::fill(std::begin(message), std::end(message), 0);
        QueryFields fields;
        DecodeQueryFields(fields, message);
        SystemTime time{};
        if (!whole.ReadTimeStamp(n, time))
            time = SystemTime{};
        EXPECT_EQ(columns.IsEmpty(row) || columns.IsBlanked(row), fields.holdsNoCard);
        EXPECT_EQ(columns.IsBlanked(row), n == 8);
        EXPECT_EQ(columns.Name(row), fields.name);
        EXPECT_EQ(columns.Number(row), fields.idNumber);
        EXPECT_EQ(columns.Sex(row), fields.sex);
        EXPECT_EQ(TimeKeyNumber(columns.Time(row)), TimeKeyNumber(time));
        // The kind and nationality the whole card's decoding gives, whichever part the row was read in.
        IdentityRecord record;
        DecodeBaseMessage(record, message);
        const ArchiveColumns::CardGroup group = columns.GroupAt(columns.Group(row));
        EXPECT_EQ(group.kind, CardKindOf(message));
        EXPECT_EQ(group.nationality, record.nationality);

        // The manager's key finds the slot exactly when the peek of its number matches.
        uint8_t peeked[kBaseMessageSize] = {};
        const std::string number = NumberOf(n);
        const bool peeks = whole.PeekInfoIdNumber(n, peeked) && IdNumberIs(peeked, number.c_str());
        const auto keyed = numbers.Columns().RowsWithNumberKey(*NumberKeyOf(number));
        EXPECT_EQ(std::find(keyed.begin(), keyed.end(), row) != keyed.end(), peeks);
    }

    // The rows read again hold what the whole read holds: the card, the address.
    const std::vector<uint32_t> some{0, 4, 6, static_cast<uint32_t>(columns.Rows() - 1)};
    int visited = 0;
    ASSERT_TRUE(kept.ReadRows(some, [&](size_t i, const ArchiveSection& section) {
        ++visited;
        const int n = columns.Slot(some[i]);
        uint8_t message[kBaseMessageSize];
        EXPECT_EQ(section.message != nullptr, whole.ReadInfo(n, message)) << n;
        char address[72];
        whole.ReadAddress(n, address, sizeof address);
        const std::string_view again = section.values.address ? StripProfileQuotes(*section.values.address) : "";
        EXPECT_EQ(again, address) << n;
    }));
    EXPECT_EQ(visited, 4);
}

class KeptArchiveFollows : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSavePath(m_dir.dir().c_str());
        ASSERT_TRUE(WriteFileAtomic(m_dir.file("image.bmp"), "photo"));
    }

    // Archives reads the way the station does, numbered from `first`.
    void Archive(int first, int count)
    {
        for (int n = first; n < first + count; ++n) {
            ASSERT_TRUE(WriteFileAtomic(m_dir.file("basemsg.txt"), CardOf(n)));
            ASSERT_TRUE(ArchiveLastRead(SettingsArchive()).archived);
        }
    }

    // The kept columns against those of a whole read of the file as it is now.
    void ExpectAsWholeRead(const KeptArchive& kept)
    {
        KeptArchive fresh(ArchiveColumnSet::Query);
        ASSERT_EQ(fresh.Refresh(Index()), KeptArchive::Look::Reloaded);
        EXPECT_EQ(kept.Counter(), fresh.Counter());
        EXPECT_EQ(RowsOf(kept.Columns()), RowsOf(fresh.Columns()));
    }

    std::string Index() const { return m_dir.file("persons.txt"); }

    TempDir m_dir;
};

// Station writes between two looks, appending slots while the ring has room and replacing
// them once it is full, one or several at a time, are read alone; writes round more than
// half the ring and any other change to the file are read whole. Either way the columns
// are those of a whole read.
TEST_F(KeptArchiveFollows, StationWritesAloneAndAnythingElseWhole)
{
    SetMaxCount(12);
    Archive(1, 5);
    KeptArchive kept(ArchiveColumnSet::Query);
    ASSERT_EQ(kept.Refresh(Index()), KeptArchive::Look::Reloaded);
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Unchanged);

    struct Step {
        const char* what;
        int writes;
        KeptArchive::Look look;
    };
    int next = 6;
    for (const Step& step : {Step{"one slot appended", 1, KeptArchive::Look::Updated},
                             Step{"three appended", 3, KeptArchive::Look::Updated},
                             Step{"the ring filled and gone round", 5, KeptArchive::Look::Updated},
                             Step{"replaced in place", 2, KeptArchive::Look::Updated},
                             Step{"round more than half the ring", 7, KeptArchive::Look::Reloaded}}) {
        SCOPED_TRACE(step.what);
        Archive(next, step.writes);
        next += step.writes;
        EXPECT_EQ(kept.Refresh(Index()), step.look);
        ExpectAsWholeRead(kept);
    }

    // A slot changed by hand, the counter as it was: the whole file is read again.
    const std::string before = ReadFileBytes(Index()).value_or("");
    ASSERT_TRUE(WritePrivateProfileString("00003", "Address", "改过的地址", Index().c_str()));
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Reloaded);
    ExpectAsWholeRead(kept);

    // A hand change and a station's write together: not a station's write alone.
    ASSERT_TRUE(WritePrivateProfileString("00001", "Address", "又改了一次，比先前长得多的地址", Index().c_str()));
    Archive(next++, 1);
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Reloaded);
    ExpectAsWholeRead(kept);

    // The same bytes copied back over the file in place: its time changed, its counter
    // did not, and what it holds is read whole.
    std::ofstream(Index(), std::ios::binary | std::ios::trunc) << before;
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Reloaded);
    ExpectAsWholeRead(kept);

    // A copy kept aside and put back after more reads: the counter goes back, and the
    // slots the copy holds differently are not the ones a station's writes would be.
    const std::string copy = ReadFileBytes(Index()).value_or("");
    Archive(next, 8);
    next += 8;
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Reloaded);
    ASSERT_TRUE(WriteFileAtomic(Index(), copy));
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Reloaded);
    ExpectAsWholeRead(kept);

    std::filesystem::remove(Index());
    EXPECT_EQ(kept.Refresh(Index()), KeptArchive::Look::Missing);
    EXPECT_EQ(kept.Columns().Rows(), 0u);
}
