// Rows of text in aligned columns, as a terminal shows them (CJK characters take two
// columns), for storeadmin's listings.
#pragma once

#include <string>
#include <vector>

// The table with a header line, a rule under it and a line per row; columns are two
// spaces apart, and those marked in rightAligned are aligned to the right.
std::string TextTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<bool>& rightAligned);

// The columns a UTF-8 text takes on a terminal.
size_t TerminalWidth(const std::string& utf8);
