// The spreadsheet of an export: a merged title row, bordered headings and one bordered
// row per record, with columns that widen to fit their texts. The sheet is built in
// memory and written as an .xlsx workbook by SaveAndQuit, which replaces the chosen file
// only once the new workbook has been written whole.
#pragma once

#include "common/record/identity_record.h"
#include "norlen/sheet_layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SheetSaveResult {
    bool ok = false;
    std::string message; // GBK, for the operator; empty on success
};

class CControlExcelDoc {
public:
    CControlExcelDoc();

    // Starts a new sheet with the title and headings, columns at their initial widths
    // (those of SheetColumnsFor, with the station and clock columns for a shared store's reads).
    void StartSheet(bool withStation = false);

    // Writes row n (from 3) from the time stamp text, the record, the station (GBK texts)
    // and whether the server doubts the read's time (both left out of a sheet without
    // their columns).
    void WriteRow(int n, const std::string& timeText, const IdentityRecord& record,
                  const std::string& station = std::string(), bool clockDoubted = false);

    // Writes the workbook under the chosen path (exactly as the file dialog gave it),
    // replacing a file there atomically; on failure the chosen file is left as it was.
    SheetSaveResult SaveAndQuit(const std::filesystem::path& path);

    // The current width of a column (0 = A).
    uint16_t ColumnWidth(int column) const;

private:
    // Writes the whole workbook with libxlsxwriter; returns its lxw_error code.
    int WriteWorkbook(const std::string& nativePath) const;

    struct SheetRow {
        int n;
        std::vector<std::string> texts;
    };
    std::vector<SheetRow> m_rows;
    bool m_bWithStation = false;
    std::vector<SheetColumn> m_columns;
    std::vector<uint16_t> m_widths; // growing columns follow their texts
};
