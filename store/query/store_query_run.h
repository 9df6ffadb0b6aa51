// A viewer's query on the server as one snapshot: the bound of the reads received so far,
// how many of them match, the access log's line and page 1, in one REPEATABLE READ
// transaction. The count is then the number of reads the pages and the export (held to
// the bound) go through, and no read is shown without its line in the log.
#pragma once

#include "store/query/store_query.h"

#include <optional>
#include <string>
#include <vector>

class PgConnection;

struct StoreQueryRun {
    StoreQueryCriteria criteria; // as asked, with the bound (upToId)
    long long total = 0;
    std::vector<StoreReadRow> firstPage;
};

// nullopt when the server failed, the log line included; desk is the program's station
// label (UTF-8) for the log.
std::optional<StoreQueryRun> RunStoreQuery(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                           const std::string& desk);
