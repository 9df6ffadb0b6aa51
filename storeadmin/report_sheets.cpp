// The report's sheets from the figures, and their CSV.
#include "storeadmin/report_sheets.h"

#include "common/record/card_layout.h"
#include "platform/gbk.h"

#include <cstdio>

namespace {

std::vector<ReportRow> LargestFirst(const std::map<std::string, long long>& counts)
{
    std::vector<ReportRow> rows;
    // The rows keep the order LargestCounts gives, and each has a single count, to match the two
    // headings of the sheets that use it.
    for (const auto& [item, count] : LargestCounts(counts, 0))
        rows.push_back({item, {count}});
    return rows;
}

std::string CsvField(const std::string& text)
{
    // Only a comma, a quote or a line end forces quoting; other text passes through as it is.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is written twice: Gate "A" becomes "Gate ""A""".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::vector<ReportSheet> ReportSheets(const ReadFigures& figures)
{
    ReportSheet perDay{"每日读卡", {"日期", "读卡数"}, {}};
    ReportSheet hits{"黑名单与时钟", {"日期", "黑名单命中", "时钟异常"}, {}};
    // One pass over the days fills both sheets, so they list the same days in the same order.
    for (const FigureBucket& day : GroupDays(figures, FigureGrouping::Day)) {
        perDay.rows.push_back({DayText(day.first), {day.counts.reads}});
        hits.rows.push_back({DayText(day.first), {day.counts.hits, day.counts.doubted}});
    }
    ReportSheet perHour{"时段", {"时段", "读卡数"}, {}};
    for (int hour = 0; hour < 24; ++hour) {
        // The text takes five characters and the closing null, as in 07:00, so eight bytes are
        // enough.
        char text[8];
        std::snprintf(text, sizeof text, "%02d:00", hour);
        perHour.rows.push_back({text, {figures.hours[size_t(hour)]}});
    }
    // Counts are added up under the converted name, so kinds that share a name make one row; plain
    // assignment would keep only the last one's count.
    std::map<std::string, long long> kindNames;
    for (const auto& [kind, count] : figures.kinds)
        kindNames[Utf8FromGbk(CardKindName(kind))] += count;
    // This order is the order of the sheets in the workbook and of the sections in the CSV.
    return {perDay,
            perHour,
            {"站点", {"站点", "读卡数"}, LargestFirst(figures.stations)},
            {"证件类型", {"证件类型", "读卡数"}, LargestFirst(kindNames)},
            {"国籍", {"国籍", "读卡数"}, LargestFirst(figures.nationalities)},
            hits};
}

std::string ReportCsv(const std::vector<ReportSheet>& sheets)
{
    std::string csv;
    for (const ReportSheet& sheet : sheets) {
        // The sheet before has already ended its last line, so one more line end makes the empty
        // line between them. The first sheet gets none.
        if (!csv.empty())
            csv += "\r\n";
        csv += CsvField(sheet.name) + "\r\n";
        for (size_t i = 0; i < sheet.headings.size(); ++i)
            csv += (i ? "," : "") + CsvField(sheet.headings[i]);
        csv += "\r\n";
        for (const ReportRow& row : sheet.rows) {
            csv += CsvField(row.item);
            for (const long long count : row.counts)
                csv += "," + std::to_string(count);
            csv += "\r\n";
        }
    }
    return csv;
}
