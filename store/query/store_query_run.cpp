// The query's one transaction.
#include "store/query/store_query_run.h"

#include "store/pg/pg_connection.h"
#include "store/query/standby_access.h"

std::optional<StoreQueryRun> RunStoreQuery(PgConnection& connection, StoreQueryCriteria criteria, int pageSize,
                                           const std::string& desk)
{
    criteria.desk = desk;
    // On a standby the line comes first, outside the transaction, so that its snapshot has it.
    const std::optional<long long> line = OpenQueryAccessLine(connection, criteria);
    if (!line || !connection.execScript("BEGIN ISOLATION LEVEL REPEATABLE READ").ok())
        return std::nullopt;
    StoreQueryRun run;
    const std::optional<StoreQueryCount> counted = QueryStoreReads(connection, criteria, pageSize, &run.firstPage);
    // The server's first refusal is the one the viewer shows: nothing more is asked after it.
    const PgResult limit = counted ? connection.exec("SELECT vossa.vossa_export_reason_rows()") : PgResult();
    if (!counted || !limit.ok() || limit.rows() != 1 || !connection.execScript("COMMIT").ok()) {
        connection.execScript("ROLLBACK");
        return std::nullopt;
    }
    CompleteAccessLine(connection, *line, counted->total);
    criteria.snapshot = counted->snapshot;
    run.criteria = std::move(criteria);
    run.total = counted->total;
    run.exportReasonRows = limit.integer(0, 0);
    return run;
}
