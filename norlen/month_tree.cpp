// Month node data and the time window of a month.
#include "norlen/month_tree.h"

#include <algorithm>

// Packs a year and month into one number for a tree node and turns that number back into the
// month's first and last second. The month must be 1 to 12, as it indexes the table of days
// unchecked.
int MonthNodeData(int year, int month)
{
    return year * 256 + month;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<MonthWindow> MonthWindowFor(int nodeData)
{
    if (nodeData == 0)
        return std::nullopt;
    const auto year = static_cast<uint16_t>(nodeData / 256);
    // 256 is a multiple of 16, so the year leaves no remainder: 2024 and 2 pack to 518146, which
    // gives back 2024 and 2, with 29 as the last day.
    const auto month = static_cast<uint16_t>(nodeData % 16);
    const auto lastDay = static_cast<uint16_t>(DaysInMonth(year, month));
    MonthWindow window{};
    window.start = SystemTime{year, month, 0, 1, 0, 0, 0, 0};
    window.end = SystemTime{year, month, 0, lastDay, 23, 59, 59, 0};
    return window;
}

std::vector<int> YearsToOpen(int oldestYear, int newestYear, int currentYear)
{
    std::vector<int> years;
    // With 0 for both years the loop does not run, which leaves the current year.
    for (int year = std::max(oldestYear, kTreeFirstYear); year <= std::min(newestYear, kTreeLastYear); ++year)
        years.push_back(year);
    if (years.empty() && currentYear >= kTreeFirstYear && currentYear <= kTreeLastYear)
        years.push_back(currentYear);
    return years;
}
