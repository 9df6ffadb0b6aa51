// Day arithmetic and grouping of the reads' figures.
#include "common/record/read_figures.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

using namespace std::chrono;

// Keeps day-by-day counts of a period whose two ends both count, with a day's distance from the
// first day serving as its index in the vector. EmptyFigures sizes that vector, and At and
// GroupDays depend on it holding one entry for each day. GroupDays sums the entries into buckets,
// whose size GroupingForPeriod can choose from the period's length.
long long ReadFigures::Total() const
{
    long long total = 0;
    for (const DayFigures& day : days)
        total += day.reads;
    return total;
}

DayFigures* ReadFigures::At(Day day)
{
    // In a reversed period no day passes both tests, so the empty vector is not indexed.
    if (day < first || day > last)
        return nullptr;
    return &days[static_cast<size_t>((day - first).count())];
}

ReadFigures EmptyFigures(Day first, Day last)
{
    ReadFigures figures;
    figures.first = first;
    figures.last = last;
    // 1 to 3 March differ by 2 and get 3 entries; a reversed period could turn a negative count
    // into a huge size.
    if (first <= last)
        figures.days.resize(static_cast<size_t>((last - first).count() + 1));
    return figures;
}

std::string DayText(Day day)
{
    const year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return text;
}

std::optional<Day> ParseDayText(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {};
    const size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        const char* begin = text.data() + at[i][0];
        const auto [end, error] = std::from_chars(begin, begin + at[i][1], parts[i]);
        // from_chars stops quietly at a non-digit, so "1x" gives 1 with no error and only the end
        // position shows it.
        if (error != std::errc() || end != begin + at[i][1])
            return std::nullopt;
    }
    const year_month_day date{year{parts[0]}, month{unsigned(parts[1])}, day{unsigned(parts[2])}};
    // The calendar judges the ranges: 2023-02-29 parses but is refused here.
    if (!date.ok())
        return std::nullopt;
    return sys_days{date};
}

Day DayOf(int y, int m, int d) { return sys_days{year{y} / month{unsigned(m)} / day{unsigned(d)}}; }

namespace {

// The first day of the bucket that holds the day.
Day BucketStart(Day day, FigureGrouping grouping)
{
    switch (grouping) {
    case FigureGrouping::Day:
        return day;
    case FigureGrouping::Week:
        // The weekday difference runs from 0 to 6, so a Sunday goes back six days to its Monday.
        return day - (weekday{day} - Monday);
    case FigureGrouping::Month: {
        const year_month_day date{day};
        return sys_days{date.year() / date.month() / 1};
    }
    }
    return day;
}

std::string BucketLabel(Day first, FigureGrouping grouping, bool spansYears)
{
    const std::string text = DayText(first);
    switch (grouping) {
    case FigureGrouping::Day:
        return spansYears ? text : text.substr(5);
    case FigureGrouping::Week:
        return (spansYears ? text : text.substr(5)) + "起";
    case FigureGrouping::Month:
        return text.substr(0, 7);
    }
    return text;
}

} // namespace

std::vector<FigureBucket> GroupDays(const ReadFigures& figures, FigureGrouping grouping)
{
    std::vector<FigureBucket> buckets;
    const bool spansYears = year_month_day{figures.first}.year() != year_month_day{figures.last}.year();
    for (Day day = figures.first; day <= figures.last; day += days{1}) {
        // A period starting on a Wednesday gets a first week bucket dated that Wednesday, not a
        // Monday outside the period.
        const Day start = std::max(BucketStart(day, grouping), figures.first);
        // Days come in ascending order, so comparing with the last bucket is enough.
        if (buckets.empty() || buckets.back().first != start)
            buckets.push_back({start, BucketLabel(start, grouping, spansYears), {}});
        const DayFigures& counts = figures.days[static_cast<size_t>((day - figures.first).count())];
        buckets.back().counts.reads += counts.reads;
        buckets.back().counts.hits += counts.hits;
        buckets.back().counts.doubted += counts.doubted;
    }
    return buckets;
}

FigureGrouping GroupingForPeriod(Day first, Day last)
{
    const auto span = (last - first).count() + 1;
    // 1 January to 14 February is 45 days and stays daily; one day more gives weeks.
    if (span <= 45)
        return FigureGrouping::Day;
    if (span <= 183)
        return FigureGrouping::Week;
    return FigureGrouping::Month;
}

std::vector<std::pair<std::string, long long>> LargestCounts(const std::map<std::string, long long>& counts,
                                                             size_t most)
{
    std::vector<std::pair<std::string, long long>> sorted(counts.begin(), counts.end());
    // The map yields its keys in order and a stable sort keeps that among equals: A 2, B 5, C 2
    // becomes B, A, C.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (most != 0 && sorted.size() > most)
        sorted.resize(most);
    return sorted;
}
