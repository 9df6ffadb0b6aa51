// retention, sighting-minutes, export-reason-rows, maintain and access-log: how long the
// server keeps reads, how far apart two desks' reads make a sighting, how many reads an
// export takes without a reason, the scheduled upkeep of the reads' monthly partitions,
// and who asked the store for which reads.
#include "storeadmin/admin_verbs.h"

#include "store/pg/pg_connection.h"
#include "store/pg/store_failure.h"
#include "storeadmin/text_table.h"

#include <cstdio>

namespace {

// Months made ahead of time, so that the reads of the coming months never land in the
// default partition between two runs of maintain.
constexpr int kMonthsAhead = 3;

// Sets one of the store's own counts and says what it means now.
int SetStoreCount(PgConnection& connection, const char* update, int count, const std::string& meaning)
{
    if (!StoreReady(connection))
        return kExitRefused;
    const PgResult set = connection.exec(update, {PgParam::Text(std::to_string(count))});
    if (!set.ok())
        return Refused(StatementFailure(set));
    std::printf("%s\n", meaning.c_str());
    return kExitDone;
}

} // namespace

int RunRetention(PgConnection& connection, const AdminCommand& command)
{
    if (!StoreReady(connection))
        return kExitRefused;
    const PgResult set = connection.exec("UPDATE vossa.vossa_store SET retention_days = nullif($1::integer, 0)",
                                         {PgParam::Text(std::to_string(command.retentionDays))});
    if (!set.ok())
        return Refused(StatementFailure(set));
    if (command.retentionDays == 0)
        std::printf("the server keeps reads for ever\n");
    else
        std::printf("the server keeps reads %d days; storeadmin maintain removes older ones (run it daily: "
                    "storeadmin help maintain)\n",
                    command.retentionDays);
    return kExitDone;
}

int RunSightingMinutes(PgConnection& connection, const AdminCommand& command)
{
    return SetStoreCount(connection, "UPDATE vossa.vossa_store SET sighting_minutes = $1::integer", command.storeCount,
                         "two desks' reads of one ID number within " + std::to_string(command.storeCount) +
                             " minutes are a sighting for security");
}

int RunExportReasonRows(PgConnection& connection, const AdminCommand& command)
{
    return SetStoreCount(connection, "UPDATE vossa.vossa_store SET export_reason_rows = $1::integer",
                         command.storeCount,
                         "an export of more than " + std::to_string(command.storeCount) +
                             " reads asks for a reason, which the access log keeps");
}

int RunMaintain(PgConnection& connection)
{
    if (!StoreReady(connection))
        return kExitRefused;
    const PgResult months = connection.exec(
        "SELECT count(*) FILTER (WHERE vossa.vossa_reads_add_month(m::date)),"
        " to_char(max(m), 'YYYY-MM')"
        " FROM generate_series(date_trunc('month', now()), date_trunc('month', now()) + $1::integer * interval '1 month',"
        " interval '1 month') AS m",
        {PgParam::Text(std::to_string(kMonthsAhead))});
    if (!months.ok() || months.rows() != 1)
        return Refused(StatementFailure(months));
    std::printf("monthly partitions ready through %s (%lld made now)\n", months.text(0, 1).c_str(),
                months.integer(0, 0));
    const PgResult expired = connection.exec(
        "SELECT e.removed, e.months, s.retention_days, to_char(current_date - s.retention_days, 'YYYY-MM-DD')"
        " FROM vossa.vossa_expire_reads() e, vossa.vossa_store s");
    if (!expired.ok() || expired.rows() != 1)
        return Refused(StatementFailure(expired));
    if (expired.isNull(0, 2))
        std::printf("no retention set: the server keeps reads for ever (storeadmin retention DAYS sets one)\n");
    else
        std::printf("retention %s days: %lld reads from before %s removed with their photos (%lld months dropped "
                    "whole)\n",
                    expired.text(0, 2).c_str(), expired.integer(0, 0), expired.text(0, 3).c_str(),
                    expired.integer(0, 1));
    return kExitDone;
}

int RunAccessLog(PgConnection& connection, const AdminCommand& command)
{
    if (!StoreReady(connection))
        return kExitRefused;
    const PgResult lines = connection.exec(
        "SELECT to_char(at, 'YYYY-MM-DD HH24:MI:SSOF'), login, program, desk, action,"
        // A read a standby served and whose rows never came back (the viewer stopped).
        " CASE WHEN rows < 0 THEN '?' ELSE rows::text END, CASE WHEN full_view THEN 'full' ELSE '' END,"
        " criteria || CASE WHEN reason <> '' THEN '; 原因=' || reason ELSE '' END"
        " FROM vossa.vossa_access_log WHERE at >= coalesce(nullif($1, '')::date, current_date - 7) ORDER BY seq",
        {PgParam::Text(command.since)});
    if (!lines.ok())
        return Refused(StatementFailure(lines));
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < lines.rows(); ++row) {
        std::vector<std::string> line;
        for (int column = 0; column < 8; ++column)
            line.push_back(lines.text(row, column));
        rows.push_back(line);
    }
    std::fputs(TextTable({"when", "login", "program", "desk", "action", "rows", "view", "criteria"}, rows,
                         {false, false, false, false, false, true, false, false})
                   .c_str(),
               stdout);
    std::printf("(%d line%s)\n", lines.rows(), lines.rows() == 1 ? "" : "s");
    return kExitDone;
}
