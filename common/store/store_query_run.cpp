// The query's one transaction.
#include "store_query_run.h"

#include "pg_connection.h"
#include "store_access_log.h"

namespace {

// Runs a query's steps in an order that matters: the newest id is taken first as the bound, the
// count follows, the access is logged with that count, and only then are rows loaded.
// RunStoreQuery wraps the steps in a transaction and turns a failed step or commit into a rollback
// and nullopt.
std::optional<StoreQueryRun> CountLogAndLoad(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                             const std::string& desk)
{
    const std::optional<long long> last = LastStoreReadId(connection);
    if (!last)
        return std::nullopt;
    criteria.upToId = *last;
    const std::optional<long long> total = CountStoreReads(connection, criteria);
    if (!total || !LogStoreAccess(connection, kAccessQuery, desk, StoreCriteriaText(criteria), *total))
        return std::nullopt;
    StoreQueryRun run{criteria, *total, {}};
    // With no match the page stays empty and a query is saved.
    if (*total > 0) {
        auto rows = LoadStoreReadsAfter(connection, criteria, std::nullopt, pageSize);
        if (!rows)
            return std::nullopt;
        run.firstPage = std::move(*rows);
    }
    return run;
}

} // namespace

std::optional<StoreQueryRun> RunStoreQuery(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                           const std::string& desk)
{
    if (!connection.execScript("BEGIN ISOLATION LEVEL REPEATABLE READ").ok())
        return std::nullopt;
    std::optional<StoreQueryRun> run = CountLogAndLoad(connection, std::move(criteria), pageSize, desk);
    if (!run || !connection.execScript("COMMIT").ok()) {
        // The failure is told as it came; a lost connection ends the transaction too.
        connection.execScript("ROLLBACK");
        return std::nullopt;
    }
    return run;
}
