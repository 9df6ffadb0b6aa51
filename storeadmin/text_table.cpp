// Aligning columns by the width a terminal gives each character.
#include "storeadmin/text_table.h"

#include <algorithm>

namespace {

// East Asian wide and full-width characters: CJK, Hangul, full-width forms.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string Padded(const std::string& text, size_t width, bool right)
{
    // The min keeps the unsigned subtraction from wrapping: a text of 6 in a width of 4 gets no
    // padding and is not cut.
    const std::string padding(width - std::min(width, TerminalWidth(text)), ' ');
    return right ? padding + text : text + padding;
}

} // namespace

size_t TerminalWidth(const std::string& utf8)
{
    size_t width = 0;
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte alone gives the sequence's length, and the mask below keeps its payload
        // bits. For 日 (E6 97 A5) the length is 3, the mask 0x0F, and the bytes join to U+65E5,
        // which IsWide counts as two columns.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        // The bounds check stops at the end of a text cut off inside a character; the step by
        // length then ends the outer loop.
        for (size_t i = 1; i < length && at + i < utf8.size(); ++i)
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        width += IsWide(c) ? 2 : 1;
        at += length;
    }
    return width;
}

std::string TextTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<bool>& rightAligned)
{
    std::vector<size_t> widths(header.size());
    for (size_t column = 0; column < header.size(); ++column) {
        widths[column] = TerminalWidth(header[column]);
        // Each row needs at least as many cells as the header, since it is indexed by the header's
        // columns.
        for (const auto& row : rows)
            widths[column] = std::max(widths[column], TerminalWidth(row[column]));
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (size_t column = 0; column < cells.size(); ++column) {
            // A last column aligned to the left is not padded, so lines carry no trailing spaces.
            const bool last = column + 1 == cells.size();
            const bool right = rightAligned[column];
            text += (column ? "  " : "") + (last && !right ? cells[column] : Padded(cells[column], widths[column], right));
        }
        return text + "\n";
    };
    std::string table = line(header);
    std::vector<std::string> rule;
    // The rule goes through the same lambda as the rows, so its dashes span each column's full
    // width and keep the same gaps.
    for (size_t width : widths)
        rule.emplace_back(width, '-');
    table += line(rule);
    for (const auto& row : rows)
        table += line(row);
    return table;
}
