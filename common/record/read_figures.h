// The figures of the reads of a period of whole days, wherever the reads are (a desk's
// archive or the shared store): reads per day, per hour of the day, per station, per card
// kind and per nationality, and where the source records them the blacklist hits and the
// reads whose time was doubted. The viewer's 统计 view draws them and storeadmin report
// writes them; both group the days here. Counts only: nothing names a person.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Day = std::chrono::sys_days;

struct DayFigures {
    long long reads = 0;
    long long hits = 0;    // reads of a listed number
    long long doubted = 0; // reads whose time the server doubts
};

struct ReadFigures {
    Day first{}; // the period, both ends included
    Day last{};
    std::vector<DayFigures> days;                   // one per day from first to last
    std::array<long long, 24> hours{};              // by the hour of the read's time
    std::map<std::string, long long> stations;      // by station label (UTF-8)
    std::map<char, long long> kinds;                // by card kind character (' ' resident)
    std::map<std::string, long long> nationalities; // by three-letter code, cards naming one
    bool hitsAndClocks = false; // the source records hits and doubted times (the store does)

    long long Total() const;
    // The day's figures, or null for a day outside the period.
    DayFigures* At(Day day);
};

// Figures of no reads for the period (first after last gives no days).
ReadFigures EmptyFigures(Day first, Day last);

// "YYYY-MM-DD", and back (nullopt for anything else, or a day that does not exist).
std::string DayText(Day day);
std::optional<Day> ParseDayText(std::string_view text);
Day DayOf(int year, int month, int day);

enum class FigureGrouping { Day, Week, Month };

// A run of days of the period counted together: a day, a week from Monday to Sunday, or
// a month, cut at the period's ends.
struct FigureBucket {
    Day first{};
    std::string label; // "MM-DD" (with the year when the period spans years), the week's
                       // first day "MM-DD起", or "YYYY-MM"
    DayFigures counts;
};
std::vector<FigureBucket> GroupDays(const ReadFigures& figures, FigureGrouping grouping);

// The grouping that keeps a period's bars few enough to read: days up to a month and a
// half, weeks up to half a year, months beyond.
FigureGrouping GroupingForPeriod(Day first, Day last);

// The largest counts, most first, ties in the keys' order; at most `most` of them (0: all).
std::vector<std::pair<std::string, long long>> LargestCounts(const std::map<std::string, long long>& counts,
                                                             size_t most);
