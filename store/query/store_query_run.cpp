// The query's one transaction.
#include "store/query/store_query_run.h"

#include "store/pg/pg_connection.h"

std::optional<StoreQueryRun> RunStoreQuery(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                           const std::string& desk)
{
    if (!connection.execScript("BEGIN ISOLATION LEVEL REPEATABLE READ").ok())
        return std::nullopt;
    criteria.desk = desk;
    StoreQueryRun run;
    const std::optional<StoreQueryCount> counted = QueryStoreReads(connection, criteria, pageSize, &run.firstPage);
    if (!counted || !connection.execScript("COMMIT").ok()) {
        connection.execScript("ROLLBACK");
        return std::nullopt;
    }
    criteria.snapshot = counted->snapshot;
    run.criteria = std::move(criteria);
    run.total = counted->total;
    return run;
}
