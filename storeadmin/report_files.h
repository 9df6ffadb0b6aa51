// The administrator's files: sheets as a workbook (.xlsx) or the report as one CSV text
// (UTF-8), each file written whole or not at all.
#pragma once

#include "storeadmin/report_sheets.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// A cell of a workbook's sheet: a text, or a count written as a number.
using BookCell = std::variant<std::string, long long>;

struct BookSheet {
    std::string name;
    std::vector<std::string> headings; // in bold on the first row
    std::vector<std::vector<BookCell>> rows;
};

// The report's sheets as a workbook's: the item, then its counts.
std::vector<BookSheet> BookSheetsOf(const std::vector<ReportSheet>& sheets);

// Empty when written; else why not, in the system's words. Each column is as wide as its
// longest text, within bounds.
std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<BookSheet>& sheets);
std::string WriteReportWorkbook(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets);
std::string WriteReportCsv(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets);
