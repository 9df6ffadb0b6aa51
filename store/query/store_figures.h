// The figures of the store's reads for the 统计 view and storeadmin report: whole days of
// every station or one, from the server's kept summaries (never a count over the reads)
// and the desks' blacklist hits, through the store's function that writes the look's line
// in the access log (on a standby, the line on the primary first).
#pragma once

#include "common/record/read_figures.h"

#include <optional>
#include <string>

class PgConnection;

struct StoreFigureCriteria {
    Day first{}; // both days included
    Day last{};
    std::string station; // GBK, exact; empty: every station
    std::string desk;    // the program's station label (UTF-8), for the access log
};

// The figures, station labels in UTF-8, with hits and doubted times; nullopt when the
// server failed (its reason is the connection's last error).
std::optional<ReadFigures> LoadStoreFigures(PgConnection& connection, const StoreFigureCriteria& criteria);

// The criteria as the access log names them: the period's first and last second, then
// the station when given.
std::string StoreFigureCriteriaText(const StoreFigureCriteria& criteria);
