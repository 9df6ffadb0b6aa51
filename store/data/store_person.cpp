// The administrator's person report and erasure.
#include "store/data/store_person.h"

#include "store/pg/pg_connection.h"
#include "store/pg/store_failure.h"

namespace {

// The looks whose result may have held one of the person's reads: the number asked for,
// a query's criteria (window, name, sex, station) that take in one of its reads, or a
// look of the security console after one of its hits came in.
constexpr const char* kLooks =
    "SELECT l.at::text, l.login, l.program, l.action, l.criteria, l.rows FROM vossa.vossa_access_log l"
    " WHERE l.action NOT IN ('person', 'erase') AND (l.id_number = $1"
    "  OR (l.id_number IS NULL AND l.window_from IS NOT NULL AND EXISTS ("
    "   SELECT 1 FROM vossa.vossa_reads r WHERE r.id_number = $1"
    "   AND r.read_at >= l.window_from AND r.read_at < l.window_to"
    "   AND (l.name IS NULL OR r.name = l.name OR r.english_name = upper(replace(l.name, ' ', '')))"
    "   AND (l.sex IS NULL OR r.sex = l.sex) AND (l.station IS NULL OR r.station = l.station)))"
    "  OR (l.action = 'alerts' AND EXISTS ("
    "   SELECT 1 FROM vossa.vossa_hits h WHERE h.id_number = $1 AND h.received_at <= l.at)))"
    " ORDER BY l.seq";

} // namespace

// Gathers the report from separate queries inside one transaction and writes the access log line
// in that same transaction. Repeatable read gives the queries one common snapshot, so a read that
// arrives meanwhile cannot show up in one part and be absent from another. The report is built
// only after the commit has succeeded, so none is handed out unless its log line is kept.
std::optional<PersonReport> LoadPersonReport(PgConnection& connection, const std::string& number,
                                             StoreFailure& failure)
{
    const std::vector<PgParam> param = {PgParam::Text(number)};
    if (const PgResult begun = connection.execScript("BEGIN ISOLATION LEVEL REPEATABLE READ"); !begun.ok()) {
        failure = StatementFailure(begun);
        return std::nullopt;
    }
    const PgResult reads = connection.exec(
        "SELECT r.read_at::text, coalesce(d.label, r.station), r.station, r.photo IS NOT NULL"
        " FROM vossa.vossa_reads r LEFT JOIN vossa.vossa_desks d ON d.desk_id = r.desk_id"
        " WHERE r.id_number = $1 ORDER BY r.read_at, r.id",
        param);
    const PgResult events = connection.exec(
        "SELECT made_at::text, action, value, login, role FROM vossa.vossa_blacklist_events WHERE id_number = $1"
        " ORDER BY seq",
        param);
    const PgResult hits = connection.exec(
        "SELECT kind, read_at::text, station, coalesce(decision, ''), coalesce(decided_by, ''),"
        " coalesce(decided_at::text, ''), note FROM vossa.vossa_hits WHERE id_number = $1 ORDER BY id",
        param);
    const PgResult looks = connection.exec(kLooks, param);
    // max over no rows is NULL, and coalesce makes it empty, so this query returns exactly one row
    // either way. Erasures are matched by the number's hash.
    const PgResult erased = connection.exec(
        "SELECT coalesce(max(made_at)::text, '') FROM vossa.vossa_erasures WHERE number_hash = vossa.vossa_number_hash($1)",
        param);
    // Runs after the reads query because it logs how many rows that found. kLooks leaves out the
    // action 'person', so reports do not list each other.
    const PgResult logged = connection.exec(
        "SELECT vossa.vossa_write_access('person', '', 'report of one number', $2::bigint, p_id_number => $1)",
        {PgParam::Text(number), PgParam::Text(std::to_string(reads.rows()))});
    // Keep this list in the order the statements ran. Once one fails, PostgreSQL rejects the later
    // ones in the transaction, so the first bad result holds the real cause and the others only
    // follow from it.
    for (const PgResult* result : {&reads, &events, &hits, &looks, &erased, &logged}) {
        if (!result->ok()) {
            failure = StatementFailure(*result);
            // Ends the failed transaction; without it the connection would go on rejecting
            // statements for its next user.
            connection.execScript("ROLLBACK");
            return std::nullopt;
        }
    }
    // The check above must come first: PostgreSQL answers COMMIT in a failed transaction by
    // rolling back, without reporting an error.
    if (const PgResult committed = connection.execScript("COMMIT"); !committed.ok()) {
        failure = StatementFailure(committed);
        return std::nullopt;
    }
    // The results are held in memory by now, so they can be read after the commit. Fields are
    // filled by position: a change to a SELECT list must be matched here and in the struct's
    // member order.
    PersonReport report;
    for (int row = 0; row < reads.rows(); ++row)
        report.reads.push_back({reads.text(row, 0), reads.text(row, 1), reads.text(row, 2), reads.text(row, 3) == "t"});
    for (int row = 0; row < events.rows(); ++row)
        report.events.push_back(
            {events.text(row, 0), events.text(row, 1), events.text(row, 2), events.text(row, 3), events.text(row, 4)});
    for (int row = 0; row < hits.rows(); ++row)
        report.hits.push_back({hits.text(row, 0), hits.text(row, 1), hits.text(row, 2), hits.text(row, 3),
                               hits.text(row, 4), hits.text(row, 5), hits.text(row, 6)});
    for (int row = 0; row < looks.rows(); ++row)
        report.looks.push_back({looks.text(row, 0), looks.text(row, 1), looks.text(row, 2), looks.text(row, 3),
                                looks.text(row, 4), looks.integer(row, 5)});
    // Row 0 exists even for a number that was not erased, thanks to the aggregate.
    report.erasedAt = erased.text(0, 0);
    return report;
}

// The work is a single call of a server function, so outside a transaction of the caller's it
// takes effect as a whole or not at all. After a failure there is nothing to roll back here.
std::optional<PersonErasure> ErasePerson(PgConnection& connection, const std::string& number, const std::string& reason,
                                         bool withBlacklist, StoreFailure& failure)
{
    const PgResult result = connection.exec("SELECT * FROM vossa.vossa_erase_person($1, $2, $3::boolean)",
                                            {PgParam::Text(number), PgParam::Text(reason),
                                             PgParam::Text(withBlacklist ? "true" : "false")});
    if (!result.ok() || result.rows() != 1) {
        failure = StatementFailure(result);
        return std::nullopt;
    }
    // SELECT * ties these positions to the order of the function's result columns: reads, events,
    // then whether there was an earlier erasure.
    return PersonErasure{result.integer(0, 0), result.integer(0, 1), result.text(0, 2) == "t"};
}
