// The days of the reads' figures grouped into days, weeks from Monday and months, cut at
// the period's ends; the grouping a period's length picks; the largest counts; day texts.
#include "common/record/read_figures.h"

#include <gtest/gtest.h>

namespace {

// Figures whose n-th day (from 0) holds n + 1 reads, a hit on every third and a doubted
// read on every fifth.
ReadFigures Numbered(Day first, Day last)
{
    ReadFigures figures = EmptyFigures(first, last);
    for (size_t n = 0; n < figures.days.size(); ++n)
        figures.days[n] = {static_cast<long long>(n + 1), n % 3 == 0 ? 1 : 0, n % 5 == 0 ? 1 : 0};
    return figures;
}

struct Expected {
    std::string label;
    long long reads, hits, doubted;
};

std::vector<Expected> Flattened(const std::vector<FigureBucket>& buckets)
{
    std::vector<Expected> flat;
    for (const FigureBucket& b : buckets)
        flat.push_back({b.label, b.counts.reads, b.counts.hits, b.counts.doubted});
    return flat;
}

bool operator==(const Expected& a, const Expected& b)
{
    return a.label == b.label && a.reads == b.reads && a.hits == b.hits && a.doubted == b.doubted;
}

void PrintTo(const Expected& e, std::ostream* out)
{
    *out << e.label << ":" << e.reads << "/" << e.hits << "/" << e.doubted;
}

} // namespace

TEST(ReadFigures, DaysGroupIntoDaysWeeksAndMonthsCutAtThePeriodsEnds)
{
    // Thursday 2026-02-26 to Tuesday 2026-03-10: 13 days, 91 reads.
    const ReadFigures figures = Numbered(DayOf(2026, 2, 26), DayOf(2026, 3, 10));
    const std::vector<Expected> byDay = Flattened(GroupDays(figures, FigureGrouping::Day));
    ASSERT_EQ(byDay.size(), 13u);
    EXPECT_EQ(byDay.front(), (Expected{"02-26", 1, 1, 1}));
    EXPECT_EQ(byDay.back(), (Expected{"03-10", 13, 1, 0}));
    // The first week starts at the period, the next ones on Mondays (03-02, 03-09).
    EXPECT_EQ(Flattened(GroupDays(figures, FigureGrouping::Week)),
              (std::vector<Expected>{{"02-26起", 1 + 2 + 3 + 4, 2, 1}, {"03-02起", 5 + 6 + 7 + 8 + 9 + 10 + 11, 2, 2},
                                     {"03-09起", 12 + 13, 1, 0}}));
    EXPECT_EQ(Flattened(GroupDays(figures, FigureGrouping::Month)),
              (std::vector<Expected>{{"2026-02", 1 + 2 + 3, 1, 1}, {"2026-03", 91 - 6, 4, 2}}));

    // Across a year's end the days carry the year.
    const ReadFigures newYear = Numbered(DayOf(2025, 12, 31), DayOf(2026, 1, 1));
    EXPECT_EQ(GroupDays(newYear, FigureGrouping::Day).back().label, "2026-01-01");
    EXPECT_EQ(GroupDays(newYear, FigureGrouping::Week).front().label, "2025-12-31起");
    // A period of no days has no buckets.
    EXPECT_TRUE(GroupDays(EmptyFigures(DayOf(2026, 3, 2), DayOf(2026, 3, 1)), FigureGrouping::Day).empty());
}

TEST(ReadFigures, APeriodsLengthPicksItsGrouping)
{
    EXPECT_EQ(GroupingForPeriod(DayOf(2026, 3, 1), DayOf(2026, 3, 1)), FigureGrouping::Day);
    EXPECT_EQ(GroupingForPeriod(DayOf(2026, 3, 1), DayOf(2026, 4, 14)), FigureGrouping::Day); // 45 days
    EXPECT_EQ(GroupingForPeriod(DayOf(2026, 3, 1), DayOf(2026, 4, 15)), FigureGrouping::Week);
    EXPECT_EQ(GroupingForPeriod(DayOf(2026, 1, 1), DayOf(2026, 7, 2)), FigureGrouping::Week); // 183 days
    EXPECT_EQ(GroupingForPeriod(DayOf(2026, 1, 1), DayOf(2026, 12, 31)), FigureGrouping::Month);
}

TEST(ReadFigures, TheLargestCountsComeFirstTiesInKeyOrder)
{
    const std::map<std::string, long long> counts = {{"CAN", 2}, {"GBR", 5}, {"USA", 2}, {"KOR", 9}, {"FRA", 1}};
    EXPECT_EQ(LargestCounts(counts, 3),
              (std::vector<std::pair<std::string, long long>>{{"KOR", 9}, {"GBR", 5}, {"CAN", 2}}));
    EXPECT_EQ(LargestCounts(counts, 0).size(), 5u);
    EXPECT_EQ(LargestCounts(counts, 0).back(), (std::pair<std::string, long long>{"FRA", 1}));
}

TEST(ReadFigures, DayTextsAreReadBackOnlyForRealDays)
{
    EXPECT_EQ(DayText(DayOf(2026, 3, 1)), "2026-03-01");
    EXPECT_EQ(ParseDayText("2024-02-29"), DayOf(2024, 2, 29));
    for (const char* text : {"2026-02-29", "2026-13-01", "2026-3-01", "2026-03-01x", "", "abcd-ef-gh"})
        EXPECT_EQ(ParseDayText(text), std::nullopt) << text;
}
