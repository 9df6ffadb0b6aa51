// The report's files: the sheets as a workbook (.xlsx) or as one CSV text (UTF-8), each
// file written whole or not at all.
#pragma once

#include "storeadmin/report_sheets.h"

#include <filesystem>
#include <string>

// Empty when written; else why not, in the system's words.
std::string WriteReportWorkbook(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets);
std::string WriteReportCsv(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets);
