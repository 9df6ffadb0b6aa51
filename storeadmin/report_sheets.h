// The sheets of storeadmin report: the figures of a period as tables a site's manager
// reads and a script takes apart (UTF-8), and the CSV that holds them all. Pure.
#pragma once

#include "common/record/read_figures.h"

#include <string>
#include <vector>

struct ReportRow {
    std::string item;              // the day, hour, station, kind or nationality
    std::vector<long long> counts; // one per heading after the first
};

struct ReportSheet {
    std::string name;
    std::vector<std::string> headings;
    std::vector<ReportRow> rows;
};

// Per day (every day of the period), per hour (all 24), per station and per nationality
// (most reads first), per card kind (by the kind's name), and the blacklist hits and
// doubted times per day.
std::vector<ReportSheet> ReportSheets(const ReadFigures& figures);

// Every sheet in one CSV text: its name on a line of its own, its headings, its rows, and
// an empty line before the next; fields with a comma, a quote or a line end are quoted.
std::string ReportCsv(const std::vector<ReportSheet>& sheets);
