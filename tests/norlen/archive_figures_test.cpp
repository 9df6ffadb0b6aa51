// The figures of a desk's archive for the 统计 view: every figure equals a plain count of
// the archived reads of the period's days, for an empty period, one day and periods
// across day and month edges, and their total is what the viewer's query of those days
// counts. Cards of other kinds count by kind, foreigners' cards by nationality too.
#include "norlen/archive_figures.h"

#include "query_fixture.h"
#include "readersim/card_fields.h"

#include <map>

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

FigureCounts PlainCounts(Day first, Day last)
{
    FigureCounts counts;
    for (const ArchivedRead& read : kReads) {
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
    const int count = int(std::size(kReads));
    ArchiveText archive(count + 1);
    for (int n = 1; n <= count; ++n) {
        FixtureCard card = NumberedCard(n);
        card.time = kReads[n - 1].time;
        archive.Block(n, BlockOf(kReads[n - 1], n), card);
    }
    // A read without a time stamp counts nowhere, as in the query.
    FixtureCard untimed = NumberedCard(count + 1);
    untimed.hasTimeStamp = false;
    archive.Card(count + 1, untimed);
    Write(archive);

    const struct {
        Day first, last;
    } periods[] = {
        {DayOf(2026, 5, 1), DayOf(2026, 5, 31)}, // no reads
        {DayOf(2026, 3, 1), DayOf(2026, 3, 1)},  // one day, both its edges
        {DayOf(2026, 2, 28), DayOf(2026, 3, 1)}, // across a month's edge
        {DayOf(2026, 3, 1), DayOf(2026, 3, 31)},
        {DayOf(2026, 3, 31), DayOf(2026, 4, 1)},
    };
    for (const auto& period : periods) {
        SCOPED_TRACE(DayText(period.first) + " .. " + DayText(period.last));
        const ReadFigures figures = ArchiveFigures(m_dir.file("persons.txt"), period.first, period.last, "本站");
        EXPECT_FALSE(figures.hitsAndClocks);
        EXPECT_EQ(CountsOf(figures), PlainCounts(period.first, period.last));

        const std::chrono::year_month_day from{period.first}, to{period.last};
        m_criteria.start = SystemTime{uint16_t(int(from.year())), uint16_t(unsigned(from.month())), 0,
                                      uint16_t(unsigned(from.day())), 0, 0, 0, 0};
        m_criteria.end = SystemTime{uint16_t(int(to.year())), uint16_t(unsigned(to.month())), 0,
                                    uint16_t(unsigned(to.day())), 23, 59, 59, 0};
        m_query.RunQuery(m_criteria);
        EXPECT_EQ(figures.Total(), m_query.Total());
    }
    EXPECT_EQ(PlainCounts(DayOf(2026, 3, 1), DayOf(2026, 3, 31)).size(), 5u);
}

// Without an archive the figures are there, empty.
TEST_F(ArchiveFiguresTest, NoArchiveGivesEmptyFigures)
{
    const ReadFigures figures = ArchiveFigures(m_dir.file("persons.txt"), DayOf(2026, 3, 1), DayOf(2026, 3, 31), "本站");
    EXPECT_EQ(figures.days.size(), 31u);
    EXPECT_EQ(figures.Total(), 0);
    EXPECT_TRUE(figures.stations.empty());
}
