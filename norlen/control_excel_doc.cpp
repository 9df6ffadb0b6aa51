// Builds the export sheet in memory and writes it with libxlsxwriter; the chosen file is
// replaced only by a complete workbook.
#include "norlen/control_excel_doc.h"

#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/gbk.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <filesystem>

namespace {

lxw_format* CellFormat(lxw_workbook* book, lxw_format_alignments horizontal, const char* numberFormat)
{
    lxw_format* format = workbook_add_format(book);
    format_set_border(format, LXW_BORDER_THIN);
    format_set_border_color(format, LXW_COLOR_BLACK);
    if (horizontal != LXW_ALIGN_NONE)
        format_set_align(format, horizontal);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    if (numberFormat[0] != '\0')
        format_set_num_format(format, numberFormat);
    return format;
}

void WriteCell(lxw_worksheet* sheet, int row, int column, const std::string& gbkText, lxw_format* format)
{
    if (column == 0) {
        if (const auto time = ParseTimeStampText(gbkText)) {
            lxw_datetime value = {time->year, time->month, time->day, time->hour, time->minute,
                                  static_cast<double>(time->second)};
            worksheet_write_datetime(sheet, row, column, &value, format);
            return;
        }
    }
    worksheet_write_string(sheet, row, column, Utf8FromGbk(gbkText).c_str(), format);
}

} // namespace

CControlExcelDoc::CControlExcelDoc() { StartSheet(); }

void CControlExcelDoc::StartSheet(bool withStation)
{
    m_rows.clear();
    m_bWithStation = withStation;
    m_columns = SheetColumnsFor(withStation);
    m_widths.clear();
    for (const SheetColumn& column : m_columns)
        m_widths.push_back(column.initialWidth);
}

uint16_t CControlExcelDoc::ColumnWidth(int column) const { return m_widths.at(static_cast<size_t>(column)); }

void CControlExcelDoc::WriteRow(int n, const std::string& timeText, const IdentityRecord& record,
                                const std::string& station, bool clockDoubted)
{
    SheetRow row{n, SheetRowTexts(timeText, record, station, clockDoubted, m_bWithStation)};
    for (size_t column = 0; column < m_columns.size(); ++column) {
        if (m_columns[column].grows)
            m_widths[column] = GrownWidth(m_widths[column], row.texts[column].size());
    }
    m_rows.push_back(std::move(row));
}

SheetSaveResult CControlExcelDoc::SaveAndQuit(const std::filesystem::path& path)
{
    const auto failure = [&](const std::string& reason) {
        return SheetSaveResult{false, GbkFromUtf8("无法保存文件 " + path.string() + " (" + reason + ")")};
    };
    // The workbook is written into a private scratch file first, then its bytes replace
    // the chosen file in one atomic step.
    switch (WriteThroughScratchFile(path, [&](const std::string& scratch) { return WriteWorkbook(scratch) == LXW_NO_ERROR; })) {
    case ScratchWrite::Done:
        return {true, {}};
    case ScratchWrite::NotWritten:
        return failure("无法生成工作簿");
    case ScratchWrite::NoScratch:
    case ScratchWrite::NotReplaced:
        break;
    }
    return failure(ErrorReasonUtf8(errno));
}

int CControlExcelDoc::WriteWorkbook(const std::string& nativePath) const
{
    lxw_workbook* book = workbook_new(nativePath.c_str());
    if (book == nullptr)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);

    lxw_format* title = workbook_add_format(book);
    format_set_align(title, LXW_ALIGN_CENTER);
    const int columns = static_cast<int>(m_columns.size());
    worksheet_merge_range(sheet, 0, 0, 0, static_cast<lxw_col_t>(columns - 1), kSheetTitleUtf8, title);

    lxw_format* heading = CellFormat(book, LXW_ALIGN_CENTER, "");
    std::vector<lxw_format*> cells;
    for (int column = 0; column < columns; ++column) {
        const SheetColumn& layout = m_columns[static_cast<size_t>(column)];
        worksheet_write_string(sheet, 1, column, layout.headingUtf8, heading);
        worksheet_set_column(sheet, column, column, ColumnWidth(column), nullptr);
        cells.push_back(CellFormat(book, layout.align == SheetAlign::Centre ? LXW_ALIGN_CENTER : LXW_ALIGN_NONE,
                                   layout.numberFormat));
    }
    for (const SheetRow& row : m_rows) {
        for (int column = 0; column < columns; ++column)
            WriteCell(sheet, row.n - 1, column, row.texts[static_cast<size_t>(column)], cells[static_cast<size_t>(column)]);
    }
    return workbook_close(book);
}
