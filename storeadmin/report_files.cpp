// Writing the administrator's workbooks with libxlsxwriter, and the report's CSV.
#include "storeadmin/report_files.h"

#include "platform/files.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A text's width in a sheet's characters: a wide (CJK) character takes two.
double TextWidth(const std::string& utf8)
{
    // Counts lead bytes only. A lead from 0xE0 up begins a three- or four-byte sequence and counts
    // two; ASCII and two-byte sequences count one. For example, 日期 is six bytes with two such
    // leads, so its width is 4.
    double width = 0;
    for (size_t at = 0; at < utf8.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        // Continuation bytes have the bits 10xxxxxx. Counting them as well would measure a
        // character once per byte.
        if ((c & 0xC0) == 0x80)
            continue;
        width += c >= 0xE0 ? 2 : 1;
    }
    return width;
}

double CellWidth(const BookCell& cell)
{
    // A count is measured by its decimal digits, with the minus sign if there is one: 1250 is 4
    // wide.
    if (const auto* text = std::get_if<std::string>(&cell))
        return TextWidth(*text);
    return double(std::to_string(std::get<long long>(cell)).size());
}

// The widths of a sheet's columns: the longest text of each and a margin, from 10 to 60.
std::vector<double> ColumnWidths(const BookSheet& sheet)
{
    std::vector<double> widths;
    for (const std::string& heading : sheet.headings)
        widths.push_back(TextWidth(heading));
    for (const std::vector<BookCell>& row : sheet.rows) {
        // A row may hold more cells than there are headings. Growing the vector first keeps the
        // index below in range, and the extra columns start at 0.
        if (widths.size() < row.size())
            widths.resize(row.size(), 0);
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], CellWidth(row[column]));
    }
    // The margin is added before the bounds are applied: a longest text of 4 gives 6 and is raised
    // to 10, one of 70 gives 72 and is cut to 60.
    for (double& width : widths)
        width = std::clamp(width + 2, 10.0, 60.0);
    return widths;
}

bool WriteSheets(const std::string& scratchPath, const std::vector<BookSheet>& sheets)
{
    lxw_workbook* book = workbook_new(scratchPath.c_str());
    if (book == nullptr)
        return false;
    // The format belongs to the workbook, as its sheets do, so nothing here frees it.
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    for (const BookSheet& sheet : sheets) {
        lxw_worksheet* page = workbook_add_worksheet(book, sheet.name.c_str());
        const std::vector<double> widths = ColumnWidths(sheet);
        for (size_t column = 0; column < widths.size(); ++column)
            worksheet_set_column(page, lxw_col_t(column), lxw_col_t(column), widths[column], nullptr);
        for (size_t column = 0; column < sheet.headings.size(); ++column)
            worksheet_write_string(page, 0, lxw_col_t(column), sheet.headings[column].c_str(), heading);
        // Row 0 holds the headings, so data starts at 1 even when a sheet has no headings.
        lxw_row_t row = 1;
        for (const std::vector<BookCell>& line : sheet.rows) {
            for (size_t column = 0; column < line.size(); ++column) {
                // Counts go in as numbers, so a spreadsheet can sum and sort them. A cell's number
                // is a double, exact for whole numbers up to 2^53.
                if (const auto* text = std::get_if<std::string>(&line[column]))
                    worksheet_write_string(page, row, lxw_col_t(column), text->c_str(), nullptr);
                else
                    worksheet_write_number(page, row, lxw_col_t(column), double(std::get<long long>(line[column])),
                                           nullptr);
            }
            ++row;
        }
    }
    // libxlsxwriter puts the file together only in workbook_close, which also frees the book. Its
    // result is therefore the one that tells whether the file was written, and no sheet or format
    // may be used after it.
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

std::vector<BookSheet> BookSheetsOf(const std::vector<ReportSheet>& sheets)
{
    std::vector<BookSheet> books;
    for (const ReportSheet& sheet : sheets) {
        BookSheet book{sheet.name, sheet.headings, {}};
        for (const ReportRow& line : sheet.rows) {
            // The item becomes the first cell and the counts follow in order, so each cell stays
            // under its own heading.
            std::vector<BookCell> cells{line.item};
            cells.insert(cells.end(), line.counts.begin(), line.counts.end());
            book.rows.push_back(std::move(cells));
        }
        books.push_back(std::move(book));
    }
    return books;
}

std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<BookSheet>& sheets)
{
    // The lambda writes to the scratch path it is handed, not to the final one. A failure of the
    // workbook itself gets fixed words, while the two scratch file failures leave the switch and
    // are told from errno.
    switch (WriteThroughScratchFile(path, [&](const std::string& scratch) { return WriteSheets(scratch, sheets); })) {
    case ScratchWrite::Done:
        return {};
    case ScratchWrite::NotWritten:
        return "the workbook could not be made";
    case ScratchWrite::NoScratch:
    case ScratchWrite::NotReplaced:
        break;
    }
    // errno must be read before another call can change it, so put nothing between the switch and
    // this line.
    return std::strerror(errno);
}

std::string WriteReportWorkbook(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets)
{
    return WriteWorkbook(path, BookSheetsOf(sheets));
}

std::string WriteReportCsv(const std::filesystem::path& path, const std::vector<ReportSheet>& sheets)
{
    return WriteFileAtomicNative(path, ReportCsv(sheets)) ? std::string() : std::string(std::strerror(errno));
}
