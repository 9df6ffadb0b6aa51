// The layout of the exported sheet: title, the ten columns with their headings, initial
// widths, alignments and number formats (and the shared store's station and clock columns
// and the card's kind, English name and nationality after them), the cell texts of a
// record, and the rules of width growth and of the time stamp as a date-time. Pure data
// and functions.
#pragma once

#include "common/record/identity_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int kSheetColumns = 10; // the archive's ten, A to J
constexpr int kFirstDataRow = 3; // rows counted from 1: title, headings, then records

enum class SheetAlign { General, Centre };

struct SheetColumn {
    const char* headingUtf8;
    uint16_t initialWidth;
    SheetAlign align;        // horizontal alignment of the record cells
    const char* numberFormat; // empty for the default format
    bool grows;              // the width follows the longest text
};

extern const char* const kSheetTitleUtf8;
extern const std::array<SheetColumn, kSheetColumns> kSheetLayout;

// The sheet's columns: the archive's ten, with a shared store the station of the read and
// its clock mark (时钟: "异常" when the server doubts its time, as the list shows it), then
// the card kind, the English name and the nationality.
std::vector<SheetColumn> SheetColumnsFor(bool withStation);

// The cell texts (GBK) of a record's row, in the order of SheetColumnsFor.
std::vector<std::string> SheetRowTexts(const std::string& timeText, const IdentityRecord& record,
                                       const std::string& station, bool clockDoubted, bool withStation);

// A growing column's width after a cell of this many GBK bytes: the byte length plus 2
// when that is wider, else unchanged. Widths never shrink.
uint16_t GrownWidth(uint16_t current, size_t gbkByteLength);

struct SheetDateTime {
    int year, month, day, hour, minute, second;
};

// The time stamp text "YYYY-MM-DD hh:mm:ss" as a date-time the sheet can hold (years
// 1900 to 9999 with valid fields); nothing for any other text.
std::optional<SheetDateTime> ParseTimeStampText(std::string_view text);
