// The year and month tree of the record viewer: which nodes it has, what each node
// carries, and the time window a month node stands for. Pure arithmetic.
#pragma once

#include "platform/systime.h"

#include <optional>
#include <vector>

constexpr int kTreeFirstYear = 2006;
constexpr int kTreeLastYear = 2035;

// The item data of a month node: (year * 256) + month. Year nodes carry 0.
int MonthNodeData(int year, int month);

// Days in a month (1-12) of the Gregorian calendar.
int DaysInMonth(int year, int month);

struct MonthWindow {
    SystemTime start; // first day of the month, 00:00:00
    SystemTime end;   // last day of the month, 23:59:59
};

// The time window of a node's item data; none for a year node (data 0). The month is
// the data's low four bits.
std::optional<MonthWindow> MonthWindowFor(int nodeData);

// The years the tree opens at: those from the oldest read's to the newest's (0 for none),
// within the tree; the current year when the archive holds no read the tree has.
std::vector<int> YearsToOpen(int oldestYear, int newestYear, int currentYear);
