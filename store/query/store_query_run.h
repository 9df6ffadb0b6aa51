// A viewer's query on the server as one snapshot: how many reads match, the access log's
// line and page 1, in one REPEATABLE READ transaction whose snapshot the pages and the
// export keep to. The count is then the number of reads they go through, whatever the
// desks commit meanwhile, and no read is shown without its line in the log.
#pragma once

#include "store/query/store_query.h"

#include <optional>
#include <string>
#include <vector>

class PgConnection;

struct StoreQueryRun {
    StoreQueryCriteria criteria; // as asked, with its snapshot
    long long total = 0;
    std::vector<StoreReadRow> firstPage;
    long long exportReasonRows = 0; // an export of more reads than this needs a reason
};

// nullopt when the server failed, the log line included; desk is the program's station
// label (UTF-8) for the log.
std::optional<StoreQueryRun> RunStoreQuery(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                           const std::string& desk);
