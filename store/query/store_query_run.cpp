// The query's one transaction.
#include "store/query/store_query_run.h"

#include "store/pg/pg_connection.h"
#include "store/query/standby_access.h"
#include "store/query/store_access_log.h"

std::optional<StoreQueryRun> RunStoreQuery(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                           const std::string& desk)
{
    criteria.desk = desk;
    // On a standby the line comes first, outside the transaction, so that its snapshot has it.
    const std::optional<long long> line = OpenAccessLine(connection, "query", desk, StoreCriteriaText(criteria));
    if (!line || !connection.execScript("BEGIN ISOLATION LEVEL REPEATABLE READ").ok())
        return std::nullopt;
    StoreQueryRun run;
    const std::optional<StoreQueryCount> counted = QueryStoreReads(connection, criteria, pageSize, &run.firstPage);
    if (!counted || !connection.execScript("COMMIT").ok()) {
        connection.execScript("ROLLBACK");
        return std::nullopt;
    }
    CompleteAccessLine(connection, *line, counted->total);
    criteria.snapshot = counted->snapshot;
    run.criteria = std::move(criteria);
    run.total = counted->total;
    return run;
}
