// Writes the export sheet row by row with libxlsxwriter in constant-memory mode; the
// chosen file is replaced only by a complete workbook.
#include "norlen/control_excel_doc.h"

#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/gbk.h"


#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

// The format belongs to the workbook and is freed with it, so a pointer kept in m_cells is good
// only until the workbook is closed or dropped.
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

lxw_error WriteCell(lxw_worksheet* sheet, int row, int column, const std::string& gbkText, lxw_format* format)
{
    // Only the first column is tried as a time, and it becomes a real date value that the column's
    // number format can show. A text that does not parse is written as it stands.
    if (column == 0) {
        if (const auto time = ParseTimeStampText(gbkText)) {
            lxw_datetime value = {time->year, time->month, time->day, time->hour, time->minute,
                                  static_cast<double>(time->second)};
            return worksheet_write_datetime(sheet, row, column, &value, format);
        }
    }
    return worksheet_write_string(sheet, row, column, Utf8FromGbk(gbkText).c_str(), format);
}

constexpr const char* kAboutSheetName = "导出说明";
constexpr lxw_row_t kAboutLines = 4; // the rows WriteAbout writes; the count follows them

// Who exported, when, with which criteria and why: a line each, the word beside its value.
void WriteAbout(lxw_worksheet* sheet, const ExportAbout& about)
{
    worksheet_set_column(sheet, 0, 0, 12, nullptr);
    worksheet_set_column(sheet, 1, 1, 80, nullptr);
    const std::pair<const char*, const std::string*> lines[kAboutLines] = {
        {"导出人", &about.login}, {"导出时间", &about.madeAt}, {"查询条件", &about.criteria}, {"导出原因", &about.reason}};
    for (lxw_row_t row = 0; row < kAboutLines; ++row) {
        worksheet_write_string(sheet, row, 0, lines[row].first, nullptr);
        const std::string& value = *lines[row].second;
        worksheet_write_string(sheet, row, 1, value.empty() ? "（未要求）" : value.c_str(), nullptr);
    }
}

// The bytes of one file into an open one, a piece at a time.
bool CopyInto(const std::string& from, int to)
{
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr size_t kPiece = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    bool copied = true;
    for (;;) {
        const ssize_t n = read(fd, buffer.get(), kPiece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        // One write may take only part of the piece, so the loop goes on from the bytes done:
        // after 4096 of 10000, the next call offers the remaining 5904. A write of 0 bytes counts
        // as a failure, which keeps the loop from spinning.
        for (ssize_t done = 0; copied && done < n;) {
            const ssize_t written = write(to, buffer.get() + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            copied = written > 0;
            done += written > 0 ? written : 0;
        }
        if (!copied)
            break;
    }
    // close may change errno, and SaveAndQuit builds the operator's message from it when the
    // replacement fails.
    const int error = errno;
    close(fd);
    errno = error;
    return copied;
}

} // namespace

CControlExcelDoc::CControlExcelDoc() { StartSheet(); }

CControlExcelDoc::~CControlExcelDoc() { Drop(); }

// Can be called in any state: after SaveAndQuit has closed the workbook m_book is null, and only
// the scratch file is left to remove. The sheets and formats go with the workbook, so their
// pointers are cleared here too.
void CControlExcelDoc::Drop()
{
    if (m_book)
        lxw_workbook_free(m_book); // without writing it: nothing of it is wanted
    m_book = nullptr;
    m_sheet = nullptr;
    m_about = nullptr;
    m_cells.clear();
    if (!m_scratch.empty())
        unlink(m_scratch.c_str());
    m_scratch.clear();
}

// A failure here is not returned. It stays in m_error, WriteRow then writes no cells, and
// SaveAndQuit reports it.
void CControlExcelDoc::StartSheet(bool withStation, const std::optional<ExportAbout>& about)
{
    Drop();
    m_error = 0;
    m_rows = 0;
    m_bWithStation = withStation;
    m_columns = SheetColumnsFor(withStation);
    m_widths.clear();
    for (const SheetColumn& column : m_columns)
        m_widths.push_back(column.initialWidth);

    // The workbook's own file, and the folder its rows wait in, are private to this export.
    const std::string folder = std::filesystem::temp_directory_path().string();
    std::string scratch = folder + "/norlen-export-XXXXXX";
    const int fd = mkstemp(scratch.data());
    if (fd < 0) {
        m_error = LXW_ERROR_CREATING_TMPFILE;
        return;
    }
    // mkstemp has reserved the name by creating the file; the library opens it again by its path,
    // so this descriptor is not needed.
    close(fd);
    m_scratch = scratch;
    lxw_workbook_options options = {};
    // In this mode a row is flushed once a later one is begun, so each sheet's rows must be
    // written from the top down.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder.c_str());
    m_book = workbook_new_opt(m_scratch.c_str(), &options);
    if (!m_book) {
        m_error = LXW_ERROR_MEMORY_MALLOC_FAILED;
        return;
    }
    if (about) {
        m_about = workbook_add_worksheet(m_book, kAboutSheetName);
        WriteAbout(m_about, *about);
        m_sheet = workbook_add_worksheet(m_book, "Sheet1");
        worksheet_activate(m_sheet);
    } else {
        // Without a name the library numbers the sheet itself, and the first one becomes Sheet1,
        // the same name the records' sheet gets above.
        m_sheet = workbook_add_worksheet(m_book, nullptr);
    }

    lxw_format* title = workbook_add_format(m_book);
    format_set_align(title, LXW_ALIGN_CENTER);
    const int columns = static_cast<int>(m_columns.size());
    // Rows go out in order: the title row first, then the headings.
    worksheet_merge_range(m_sheet, 0, 0, 0, static_cast<lxw_col_t>(columns - 1), kSheetTitleUtf8, title);
    lxw_format* heading = CellFormat(m_book, LXW_ALIGN_CENTER, "");
    for (int column = 0; column < columns; ++column) {
        const SheetColumn& layout = m_columns[static_cast<size_t>(column)];
        worksheet_write_string(m_sheet, 1, static_cast<lxw_col_t>(column), layout.headingUtf8, heading);
        // Filled in the order of m_columns, since WriteRow uses one index for the layout, the
        // width, the text and the format.
        m_cells.push_back(CellFormat(m_book, layout.align == SheetAlign::Centre ? LXW_ALIGN_CENTER : LXW_ALIGN_NONE,
                                     layout.numberFormat));
    }
}

// A column outside the sheet throws std::out_of_range; a negative one turns into a huge index and
// does the same.
uint16_t CControlExcelDoc::ColumnWidth(int column) const { return m_widths.at(static_cast<size_t>(column)); }

// n counts rows from 1 and the library from 0, so the first record, n = 3, goes to row 2, below
// the title (0) and the headings (1). After an error the widths and the count still advance, but
// no more cells are written and the first error is kept.
void CControlExcelDoc::WriteRow(int n, const std::string& timeText, const IdentityRecord& record,
                                const std::string& station, bool clockDoubted)
{
    const std::vector<std::string> texts = SheetRowTexts(timeText, record, station, clockDoubted, m_bWithStation);
    for (size_t column = 0; column < m_columns.size(); ++column) {
        // The size is in GBK bytes, so a Chinese character counts as two, close to the room it
        // takes beside a Latin letter.
        if (m_columns[column].grows)
            m_widths[column] = GrownWidth(m_widths[column], texts[column].size());
        if (m_sheet && m_error == 0)
            m_error = WriteCell(m_sheet, n - 1, static_cast<int>(column), texts[column], m_cells[column]);
    }
    ++m_rows;
}

SheetSaveResult CControlExcelDoc::SaveAndQuit(const std::filesystem::path& path, const std::function<bool()>& stillWanted)
{
    // The reason is made before Drop runs, so the unlink in Drop cannot change the errno it
    // describes.
    const auto failure = [&](const std::string& reason) {
        Drop();
        return SheetSaveResult{false, GbkFromUtf8("无法保存文件 " + path.string() + " (" + reason + ")")};
    };
    if (!m_book)
        return failure(m_error == LXW_ERROR_CREATING_TMPFILE ? ErrorReasonUtf8(errno) : "无法生成工作簿");
    // The count is known only now. Row 4 follows the rows 0 to 3 that WriteAbout wrote, which
    // keeps that sheet's rows in order.
    if (m_about) {
        worksheet_write_string(m_about, kAboutLines, 0, "记录数", nullptr);
        worksheet_write_number(m_about, kAboutLines, 1, double(m_rows), nullptr);
    }
    // The widths are final only after the last row, and they must be set before workbook_close
    // writes the file.
    for (size_t column = 0; column < m_columns.size(); ++column)
        worksheet_set_column(m_sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                             m_widths[column], nullptr);
    // workbook_close frees the workbook even when it returns an error, so the pointers are cleared
    // at once; otherwise Drop would free it a second time.
    const lxw_error closed = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    // One failed cell is enough to refuse the whole workbook before the chosen file is touched.
    if (m_error != 0 || closed != LXW_NO_ERROR)
        return failure("无法生成工作簿");
    if (stillWanted && !stillWanted()) {
        Drop();
        return {false, {}, true};
    }
    // The bytes are copied, not renamed into place, because the temporary folder may be on another
    // file system.
    if (!ReplaceFileAtomicNative(path, [this](int fd) { return CopyInto(m_scratch, fd); }))
        return failure(ErrorReasonUtf8(errno));
    Drop();
    return {true, {}};
}
