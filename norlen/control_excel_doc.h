// The spreadsheet of an export: a merged title row, bordered headings and one bordered
// row per record, with columns that widen to fit their texts. Each row goes straight into
// a workbook in the temporary folder that keeps only the row being written in memory
// (libxlsxwriter's constant-memory mode), so an export of any length takes the same
// memory; SaveAndQuit puts the finished workbook under the chosen name in one atomic step,
// and a sheet dropped before that leaves nothing anywhere.
#pragma once

#include "common/record/identity_record.h"
#include "norlen/sheet_layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Who made an export, when, from which criteria and why (UTF-8): with it, the workbook's
// first sheet says so, and the records' sheet is the one a spreadsheet opens on.
struct ExportAbout {
    std::string login;
    std::string madeAt;
    std::string criteria;
    std::string reason; // empty when none was asked for
};

struct SheetSaveResult {
    bool ok = false;
    std::string message;    // GBK, for the operator; empty on success and when cancelled
    bool cancelled = false; // stopped on the way: nothing was written under the chosen name
};

class CControlExcelDoc {
public:
    CControlExcelDoc();
    ~CControlExcelDoc();
    CControlExcelDoc(const CControlExcelDoc&) = delete;
    CControlExcelDoc& operator=(const CControlExcelDoc&) = delete;

    // Starts a new sheet with the title and headings, columns at their initial widths
    // (those of SheetColumnsFor, with the station and clock columns for a shared store's
    // reads), after the sheet that names who made it when about is given. A sheet started
    // before and not saved is dropped.
    void StartSheet(bool withStation = false, const std::optional<ExportAbout>& about = std::nullopt);

    // Writes row n (from 3, each after the one before) from the time stamp text, the record,
    // the station (GBK texts) and whether the server doubts the read's time (both left out
    // of a sheet without their columns).
    void WriteRow(int n, const std::string& timeText, const IdentityRecord& record,
                  const std::string& station = std::string(), bool clockDoubted = false);

    // Finishes the workbook and puts it under the chosen path (exactly as the file dialog
    // gave it), replacing a file there atomically; on failure the chosen file is left as
    // it was. stillWanted, asked once the workbook is finished, may cancel it instead. The
    // sheet is done with either way. The first sheet, if any, ends with the records' count.
    SheetSaveResult SaveAndQuit(const std::filesystem::path& path, const std::function<bool()>& stillWanted = {});

    // The current width of a column (0 = A).
    uint16_t ColumnWidth(int column) const;

private:
    // Closes the workbook being written, if any, and removes its file.
    void Drop();

    std::string m_scratch; // the workbook being written, empty when there is none
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_worksheet* m_about = nullptr; // the sheet of who, when and why, when there is one
    long long m_rows = 0;             // records written
    std::vector<lxw_format*> m_cells; // each column's cell format
    int m_error = 0;                  // libxlsxwriter's first error, 0 for none
    bool m_bWithStation = false;
    std::vector<SheetColumn> m_columns;
    std::vector<uint16_t> m_widths; // growing columns follow their texts
};
