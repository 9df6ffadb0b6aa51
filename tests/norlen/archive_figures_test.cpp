// The figures of a desk's archive for the 统计 view, counted on the viewer's kept columns:
// every figure equals a plain count of the archived reads of the period's days, for an
// empty period, one day and periods across day and month edges, as written, after a
// station's write and after a slot was blanked; and their total is what the viewer's
// query of those days counts. Cards of other kinds count by kind, foreigners' cards by
// nationality too.
#include "norlen/archive_figures.h"

#include "common/files/archive.h"
#include "common/files/archive_blank.h"
#include "platform/files.h"
#include "query_fixture.h"
#include "readersim/card_fields.h"
#include "settings_archive.h"

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace {

struct ArchivedRead {
    SystemTime time;
    char kind;              // ' ', 'I' or 'J'
    const char* nationality; // the foreigner's card's, else ""
};

const ArchivedRead kReads[] = {
    {{2026, 2, 0, 28, 23, 59, 59, 0}, ' ', ""},
    {{2026, 3, 0, 1, 0, 0, 0, 0}, ' ', ""},
    {{2026, 3, 0, 1, 8, 15, 0, 0}, 'I', "GBR"},
    {{2026, 3, 0, 1, 8, 45, 0, 0}, 'I', "USA"},
    {{2026, 3, 0, 1, 23, 59, 59, 0}, 'I', "GBR"},
    {{2026, 3, 0, 15, 12, 0, 0, 0}, 'J', ""},
    {{2026, 3, 0, 31, 23, 59, 59, 0}, ' ', ""},
    {{2026, 4, 0, 1, 0, 0, 0, 0}, ' ', ""},
};

// Reads after those whose time stamps name no real day and hour: they count nowhere,
// not even on the day next to what they name. Their time keys lie outside the periods',
// so the query does not count them either.
const ArchivedRead kUncounted[] = {
    {{2026, 5, 0, 31, 24, 0, 0, 0}, 'I', "GBR"}, // no such hour
    {{2026, 4, 0, 31, 12, 0, 0, 0}, ' ', ""},    // no such day
    {{2025, 300, 0, 1, 8, 0, 0, 0}, ' ', ""},    // no such month, nor a time key of fourteen digits
};

std::string BlockOf(const ArchivedRead& read, int n)
{
    if (read.kind == ' ')
        return CardBlock(NumberedCard(n));
    CardFields fields;
    fields.kind = std::string(1, read.kind);
    fields.name = "林海";
    fields.sex = "2";
    fields.birth = "19800101";
    fields.validFrom = "20200101";
    fields.validTo = "20300101";
    if (read.kind == 'I') {
        fields.englishName = "FAIRWEATHER, MORGAN";
        fields.nationality = read.nationality;
        fields.idNumber = std::string(read.nationality) + "1100800101" + std::to_string(10 + n);
        fields.cardVersion = "01";
        fields.issuerCode = "1100";
    } else {
        fields.address = "云溪省青禾市";
        fields.idNumber = "81000019800101001" + std::string(1, IdCheckCharacter("81000019800101001"));
        fields.issuer = "青禾市公安局";
        fields.passNumber = "H12345678";
        fields.issueCount = "01";
    }
    const BuiltMessage message = BuildBaseMessage(fields);
    EXPECT_EQ(message.error, "");
    return std::string(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
}

// A figure's counts by item, zeros left out, as the store's test names them.
using FigureCounts = std::map<std::string, std::map<std::string, long long>>;

FigureCounts CountsOf(const ReadFigures& figures)
{
    FigureCounts counts;
    for (Day day = figures.first; day <= figures.last; day += std::chrono::days{1})
        if (const long long n = figures.days[size_t((day - figures.first).count())].reads)
            counts["day"][DayText(day)] = n;
    for (int hour = 0; hour < 24; ++hour)
        if (figures.hours[size_t(hour)])
            counts["hour"][std::to_string(hour)] = figures.hours[size_t(hour)];
    for (const auto& [station, n] : figures.stations)
        counts["station"][station] = n;
    for (const auto& [kind, n] : figures.kinds)
        counts["kind"][std::string(1, kind)] = n;
    for (const auto& [nationality, n] : figures.nationalities)
        counts["nationality"][nationality] = n;
    return counts;
}

FigureCounts PlainCounts(const std::vector<ArchivedRead>& reads, Day first, Day last)
{
    FigureCounts counts;
    for (const ArchivedRead& read : reads) {
        const Day day = DayOf(read.time.wYear, read.time.wMonth, read.time.wDay);
        if (day < first || day > last)
            continue;
        ++counts["day"][DayText(day)];
        ++counts["hour"][std::to_string(read.time.wHour)];
        ++counts["station"]["本站"];
        ++counts["kind"][std::string(1, read.kind)];
        if (*read.nationality)
            ++counts["nationality"][read.nationality];
    }
    return counts;
}

class ArchiveFiguresTest : public ArchiveQueryTest {};

} // namespace

TEST_F(ArchiveFiguresTest, EveryFigureIsThePlainCountOfTheArchivedReads)
{
    // The reads the walk counts, in slot order.
    std::vector<ArchivedRead> counted(std::begin(kReads), std::end(kReads));
    const int count = int(std::size(kReads));
    const int uncounted = int(std::size(kUncounted));
    ArchiveText archive(count + uncounted + 1);
    for (int n = 1; n <= count + uncounted; ++n) {
        const ArchivedRead& read = n <= count ? kReads[n - 1] : kUncounted[n - count - 1];
        FixtureCard card = NumberedCard(n);
        card.time = read.time;
        archive.Block(n, BlockOf(read, n), card);
    }
    // A read without a time stamp counts nowhere, as in the query.
    FixtureCard untimed = NumberedCard(count + uncounted + 1);
    untimed.hasTimeStamp = false;
    archive.Card(count + uncounted + 1, untimed);
    Write(archive);

    const SystemTime now = GetLocalTime();
    const Day today = DayOf(now.wYear, now.wMonth, now.wDay);
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as written", [] {}},
        // Followed on the kept columns without a whole read.
        {"after the station archived a read",
         [&] {
             const ArchivedRead read{{}, 'I', "FRA"};
             ASSERT_TRUE(WriteFileAtomic(m_dir.file("basemsg.txt"), BlockOf(read, 20)));
             ASSERT_TRUE(WriteFileAtomic(m_dir.file("image.bmp"), "photo"));
             ArchiveAddition added;
             ASSERT_TRUE(ArchiveLastRead(SettingsArchive(), &added).archived);
             counted.push_back({added.stamp, read.kind, read.nationality});
         }},
        // An erased person's slot counts nowhere; the walk goes on past it, as the query's does.
        {"after slot 4 was blanked",
         [&] {
             const std::string gone = std::string(kReads[3].nationality) + "1100800101" + std::to_string(10 + 4);
             const auto blanked = BlankArchiveSlots(
                 m_dir.dir(), [&](const std::string& number, const SystemTime&) { return number == gone; });
             ASSERT_TRUE(blanked && blanked->size() == 1u);
             counted.erase(counted.begin() + 3);
         }},
    };
    const struct {
        Day first, last;
    } periods[] = {
        {DayOf(2026, 5, 1), DayOf(2026, 5, 31)}, // no reads
        {DayOf(2026, 3, 1), DayOf(2026, 3, 1)},  // one day, both its edges
        {DayOf(2026, 2, 28), DayOf(2026, 3, 1)}, // across a month's edge
        {DayOf(2026, 3, 1), DayOf(2026, 3, 31)},
        {DayOf(2026, 3, 31), DayOf(2026, 4, 1)},
        {today, today + std::chrono::days{1}}, // the station's read
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (const auto& period : periods) {
            SCOPED_TRACE(DayText(period.first) + " .. " + DayText(period.last));
            const std::optional<ReadFigures> figures = m_query.Figures(period.first, period.last, "本站");
            ASSERT_TRUE(figures);
            EXPECT_FALSE(figures->hitsAndClocks);
            EXPECT_EQ(CountsOf(*figures), PlainCounts(counted, period.first, period.last));

            const std::chrono::year_month_day from{period.first}, to{period.last};
            m_criteria.start = SystemTime{uint16_t(int(from.year())), uint16_t(unsigned(from.month())), 0,
                                          uint16_t(unsigned(from.day())), 0, 0, 0, 0};
            m_criteria.end = SystemTime{uint16_t(int(to.year())), uint16_t(unsigned(to.month())), 0,
                                        uint16_t(unsigned(to.day())), 23, 59, 59, 0};
            m_query.RunQuery(m_criteria);
            EXPECT_EQ(figures->Total(), m_query.Total());
        }
    }
    EXPECT_EQ(PlainCounts(std::vector(std::begin(kReads), std::end(kReads)), DayOf(2026, 3, 1), DayOf(2026, 3, 31))
                  .size(),
              5u);
}

// Without an archive the figures are there, empty; a folder in the archive's place is
// there but cannot be read, and gives none rather than figures of no reads.
TEST_F(ArchiveFiguresTest, NoArchiveGivesEmptyFiguresAndAnUnreadableOneNone)
{
    const std::optional<ReadFigures> figures = m_query.Figures(DayOf(2026, 3, 1), DayOf(2026, 3, 31), "本站");
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->days.size(), 31u);
    EXPECT_EQ(figures->Total(), 0);
    EXPECT_TRUE(figures->stations.empty());

    std::filesystem::create_directory(m_dir.file("persons.txt"));
    EXPECT_FALSE(m_query.Figures(DayOf(2026, 3, 1), DayOf(2026, 3, 31), "本站"));
}
