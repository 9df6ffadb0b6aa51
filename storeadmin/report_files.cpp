// Writing the report's workbook with libxlsxwriter, and its CSV.
#include "storeadmin/report_files.h"

#include "platform/files.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

namespace {

bool WriteWorkbook(const std::string& scratchPath, const std::vector<ReportSheet>& sheets)
{
    lxw_workbook* book = workbook_new(scratchPath.c_str());
    if (book == nullptr)
        return false;
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    for (const ReportSheet& sheet : sheets) {
        lxw_worksheet* page = workbook_add_worksheet(book, sheet.name.c_str());
        worksheet_set_column(page, 0, 0, 16, nullptr);
        worksheet_set_column(page, 1, lxw_col_t(sheet.headings.size()), 12, nullptr);
        for (size_t column = 0; column < sheet.headings.size(); ++column)
            worksheet_write_string(page, 0, lxw_col_t(column), sheet.headings[column].c_str(), heading);
        lxw_row_t row = 1;
        for (const ReportRow& line : sheet.rows) {
            worksheet_write_string(page, row, 0, line.item.c_str(), nullptr);
            for (size_t column = 0; column < line.counts.size(); ++column)
                worksheet_write_number(page, row, lxw_col_t(column + 1), double(line.counts[column]), nullptr);
            ++row;
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

std::string WriteReportWorkbook(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets)
{
    switch (WriteThroughScratchFile(path, [&](const std::string& scratch) { return WriteWorkbook(scratch, sheets); })) {
    case ScratchWrite::Done:
        return {};
    case ScratchWrite::NotWritten:
        return "the workbook could not be made";
    case ScratchWrite::NoScratch:
    case ScratchWrite::NotReplaced:
        break;
    }
    return std::strerror(errno);
}

std::string WriteReportCsv(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets)
{
    return WriteFileAtomicNative(path, ReportCsv(sheets)) ? std::string() : std::string(std::strerror(errno));
}
