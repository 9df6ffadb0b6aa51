// Not a test: fills a server of its own with generated reads (10 million unless the first
// argument says otherwise, from eight stations) through the store's schema, then prints,
// for each criterion the viewer offers, what a query costs (the bound, the count, the
// access log's line and page 1 in one transaction, as the viewer runs it) beside its
// goal and beside a plain COUNT(*) of the same criteria, and what page turns cost at
// the start, the middle and the end of the result, forward and back, beside page 1;
// then what the 统计 view's charts of a month cost from the kept counts beside the plain
// GROUP BY statements over the reads, and what pages sorted by a heading cost (page 1,
// the next, the last, one in the middle) beside the plain ORDER BY ... LIMIT of page 1.
//
//   bench_store_query [reads]
#include "pg_test_server.h"

#include "readersim/card_fields.h"
#include "platform/gbk.h"
#include "store/pg/pg_connection.h"
#include "store/query/store_figures.h"
#include "store/query/store_query.h"
#include "store/query/store_query_run.h"
#include "store/schema/store_schema.h"

#include <QDate>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPage = 40;
constexpr int kRuns = 7;
constexpr double kQueryGoalMs = 50;
constexpr double kTurnGoalRatio = 2;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median time of a few runs of the work, after one to warm the caches.
double MedianMs(const std::function<void()>& work)
{
    work();
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        work();
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A read every 6 seconds from 2024-01-01 on, from eight desks in turn, 20,000 names, every
// ID number its own, one read in 500 with a time the server doubts, one in 50 a
// foreigner's card of one of 40 nationalities. The receive trigger is off during the fill
// (the flag is set here); the summaries' triggers run as on every insert. One read in
// 10,000 raised a blacklist hit.
constexpr const char* kFill =
    "INSERT INTO vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, name, sex, id_number, clock_flag,"
    " card_kind, nationality)"
    " SELECT '0000000000000bec' || (g % 8), 'Gate ' || (g % 8), int8send(g) || int8send(0),"
    " timestamp '2024-01-01' + g * interval '6 seconds', $3::bytea,"
    " '测试' || (g * 7919 % 20000), CASE WHEN g % 2 = 1 THEN '男' ELSE '女' END,"
    " '9101021990' || lpad((g % 100000000)::text, 8, '0'), g % 500 = 0,"
    " CASE WHEN g % 50 = 0 THEN 'I' ELSE '' END, CASE WHEN g % 50 = 0 THEN 'N' || lpad((g / 50 % 40)::text, 2, '0')"
    " ELSE '' END"
    " FROM generate_series($1::bigint, $2::bigint) AS g";

bool Fill(PgConnection& connection, long long total)
{
    CardFields fields{"测试1", "1", "01", "19900101", "云溪省青禾市", "910102199001010011", "青禾市公安局",
                      "20150601", "20350601"};
    const BuiltMessage message = BuildBaseMessage(fields);
    const std::string block(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
    // The desks, and a partition for each month of the reads, as the store's upkeep makes them.
    const PgResult prepared = connection.execScript(
        ("INSERT INTO vossa.vossa_desks (desk_id, login, label)"
         " SELECT '0000000000000bec' || d, current_user, 'Gate ' || d FROM generate_series(0, 7) AS d;"
         "SELECT vossa.vossa_reads_add_month(m::date) FROM generate_series(timestamp '2024-01-01',"
         " timestamp '2024-01-01' + " + std::to_string(total) + " * interval '6 seconds', interval '1 month') AS m;"
         "ALTER TABLE vossa.vossa_reads DISABLE TRIGGER vossa_reads_received")
            .c_str());
    if (!prepared.ok()) {
        std::fprintf(stderr, "preparing: %s\n", prepared.error().c_str());
        return false;
    }
    const auto fillStart = Clock::now();
    constexpr long long kBatch = 500000;
    for (long long first = 1; first <= total; first += kBatch) {
        const long long last = std::min(total, first + kBatch - 1);
        const PgResult result = connection.exec(
            kFill, {PgParam::Text(std::to_string(first)), PgParam::Text(std::to_string(last)), PgParam::Binary(block)});
        if (!result.ok()) {
            std::fprintf(stderr, "fill failed: %s\n", result.error().c_str());
            return false;
        }
        std::printf("\rfilled %lld reads (%.0f s)", last, Ms(Clock::now() - fillStart) / 1000);
        std::fflush(stdout);
    }
    std::printf("\n");
    // The desks raised a hit on one read in 10,000.
    return connection.execScript("ALTER TABLE vossa.vossa_reads ENABLE TRIGGER vossa_reads_received").ok() &&
           connection.execScript("INSERT INTO vossa.vossa_hits (kind, desk_id, station, stamp, read_at, id_number,"
                                 " name, base_message) SELECT 'listed', desk_id, station, stamp, read_at, id_number,"
                                 " name, base_message FROM vossa.vossa_reads WHERE id % 10000 = 0")
               .ok() &&
           connection.execScript("VACUUM ANALYZE").ok();
}

struct Criterion {
    const char* what;
    StoreQueryCriteria criteria;
};

// The criteria the viewer offers, on the month in the middle of the reads and on the
// first year, the name and the ID number of a read in the middle.
std::vector<Criterion> ViewerCriteria(long long total)
{
    const QDate middle = QDate(2024, 1, 1).addDays(total / 2 * 6 / 86400);
    StoreQueryCriteria month;
    month.start = SystemTime{uint16_t(middle.year()), uint16_t(middle.month()), 0, 1, 0, 0, 0, 0};
    month.end = SystemTime{uint16_t(middle.year()), uint16_t(middle.month()), 0, uint16_t(middle.daysInMonth()),
                           23, 59, 59, 0};
    StoreQueryCriteria everything;
    everything.start = SystemTime{2024, 1, 0, 1, 0, 0, 0, 0};
    everything.end = SystemTime{2026, 12, 0, 31, 23, 59, 59, 0};
    StoreQueryCriteria monthStation = month, stationYear = month, name = everything, idNumber = everything,
                       sex = month, flagged = month;
    monthStation.station = "Gate 3";
    stationYear.station = "Gate 3";
    stationYear.start = SystemTime{2024, 1, 0, 1, 0, 0, 0, 0};
    stationYear.end = SystemTime{2024, 12, 0, 31, 23, 59, 59, 0};
    name.name = GbkFromUtf8("测试" + std::to_string(total / 2 * 7919 % 20000));
    char number[32];
    std::snprintf(number, sizeof number, "9101021990%08lld", total / 2 % 100000000);
    idNumber.idNumber = number;
    sex.sex = 2;
    flagged.flaggedOnly = true;
    return {{"one month", month},          {"one month, one station", monthStation},
            {"one station, one year", stationYear}, {"one name", name},
            {"one ID number", idNumber},   {"one month, one sex", sex},
            {"one month, flagged", flagged}};
}

// The criteria as a plain WHERE clause (the bench's own constants only).
std::string PlainWhere(const StoreQueryCriteria& criteria)
{
    std::string where = " WHERE read_at >= '" + StoreSecondText(criteria.start) + "' AND read_at < timestamp '" +
                        StoreSecondText(criteria.end) + "' + interval '1 second'";
    if (!criteria.name.empty())
        where += " AND (name = '" + Utf8FromGbk(criteria.name) + "' OR english_name = '" +
                 Utf8FromGbk(criteria.name) + "')";
    if (!criteria.idNumber.empty())
        where += " AND id_number = '" + criteria.idNumber + "'";
    if (!criteria.station.empty())
        where += " AND station = '" + criteria.station + "'";
    if (criteria.sex != 0)
        where += criteria.sex == 1 ? " AND sex = '男'" : " AND sex = '女'";
    if (criteria.flaggedOnly)
        where += " AND clock_flag";
    return where;
}

// The key of the read at the offset in the viewer's order (a slow walk, only to find
// where the deep pages start).
StoreReadKey KeyAt(PgConnection& connection, const StoreQueryCriteria& criteria, long long offset)
{
    const PgResult result =
        connection.exec(("SELECT read_at::text, id FROM vossa.vossa_reads" + PlainWhere(criteria) +
                         " ORDER BY read_at, id OFFSET " + std::to_string(offset) + " LIMIT 1")
                            .c_str());
    if (!result.ok() || result.rows() != 1)
        return {};
    return {result.text(0, 0), result.integer(0, 0)};
}

void Verdict(double ms, double goal) { std::printf("  %s\n", ms <= goal ? "ok" : "OVER"); }

constexpr double kFiguresGoalMs = 200;

// The figures of the 统计 view as plain GROUP BY statements over the reads of the days.
std::string PlainFigures(const std::string& first, const std::string& last, const std::string& station)
{
    const std::string where = " WHERE read_at >= '" + first + "' AND read_at < date '" + last + "' + 1" +
                              (station.empty() ? "" : " AND station = '" + station + "'");
    const std::string r = "SELECT * FROM vossa.vossa_reads" + where;
    return "WITH r AS MATERIALIZED (" + r + ")"
           " SELECT 'day', read_at::date::text, count(*) FROM r GROUP BY 2"
           " UNION ALL SELECT 'hour', extract(hour FROM read_at)::text, count(*) FROM r GROUP BY 2"
           " UNION ALL SELECT 'station', station, count(*) FROM r GROUP BY 2"
           " UNION ALL SELECT 'kind', card_kind, count(*) FROM r GROUP BY 2"
           " UNION ALL SELECT 'nationality', nationality, count(*) FROM r WHERE nationality <> '' GROUP BY 2"
           " UNION ALL SELECT 'hits', read_at::date::text, count(*) FROM vossa.vossa_hits WHERE kind = 'listed'"
           " AND read_at >= '" + first + "' AND read_at < date '" + last + "' + 1 GROUP BY 2"
           " UNION ALL SELECT 'flagged', read_at::date::text, count(*) FROM r WHERE clock_flag GROUP BY 2";
}

void PrintFigures(PgConnection& connection, long long total)
{
    const QDate middle = QDate(2024, 1, 1).addDays(total / 2 * 6 / 86400);
    const QDate first(middle.year(), middle.month(), 1);
    const QDate last(middle.year(), middle.month(), middle.daysInMonth());
    const auto day = [](const QDate& d) { return DayOf(d.year(), d.month(), d.day()); };
    std::printf("\n统计 view: every chart of the period from the kept counts, with its log line (goal <= %.0f ms),"
                " beside the plain GROUP BY statements over the reads.\n",
                kFiguresGoalMs);
    std::printf("  %-24s %10s %12s %12s\n", "period", "reads", "charts ms", "GROUP BY ms");
    const struct {
        const char* what;
        QDate from, to;
        const char* station;
    } periods[] = {{"one month", first, last, ""},
                   {"one month, one station", first, last, "Gate 3"},
                   {"one year", QDate(2024, 1, 1), QDate(2024, 12, 31), ""}};
    for (const auto& period : periods) {
        const StoreFigureCriteria criteria{day(period.from), day(period.to), period.station, "bench"};
        std::optional<ReadFigures> figures;
        const double chartsMs = MedianMs([&] { figures = LoadStoreFigures(connection, criteria); });
        const std::string plain = PlainFigures(period.from.toString(Qt::ISODate).toStdString(),
                                               period.to.toString(Qt::ISODate).toStdString(), period.station);
        const double plainMs = MedianMs([&] { connection.exec(plain.c_str()); });
        if (!figures) {
            std::printf("  %-24s failed: %s\n", period.what, connection.lastError().c_str());
            continue;
        }
        std::printf("  %-24s %10lld %12.1f %12.1f", period.what, figures->Total(), chartsMs, plainMs);
        Verdict(chartsMs, kFiguresGoalMs);
    }
}

// Pages sorted by a heading on the month in the middle: page 1, the next, the last and
// one in the middle, beside the plain statement of page 1 in that order with the access
// log's line that every page writes.
void PrintSortedPages(PgConnection& connection, const StoreQueryRun& month)
{
    std::printf("\nPages sorted by a heading, one month (goal: page 1, the next and the last <= %.0f x the plain"
                " ORDER BY ... LIMIT 40 of page 1 and its log line).\n",
                kTurnGoalRatio);
    std::printf("  %-24s %10s %10s %10s %10s %10s\n", "order", "plain ms", "page 1", "next", "last", "middle");
    const long long pages = (month.total + kPage - 1) / kPage;
    const int lastRows = int(month.total - (pages - 1) * kPage);
    const struct {
        const char* what;
        StoreReadOrder order;
        const char* sql;
    } orders[] = {{"time, newest first", {StoreSortColumn::Time, true}, "read_at DESC, id DESC"},
                  {"name", {StoreSortColumn::Name, false}, "name, read_at, id"},
                  {"station, descending", {StoreSortColumn::Station, true}, "station DESC, read_at DESC, id DESC"},
                  {"nationality", {StoreSortColumn::Nationality, false}, "nationality, read_at, id"}};
    for (const auto& o : orders) {
        const std::string plain = "SELECT id, station, stamp, base_message, latest_address, photo IS NOT NULL,"
                                  " read_at::text, clock_flag FROM vossa.vossa_reads" +
                                  PlainWhere(month.criteria) + " ORDER BY " + o.sql + " LIMIT 40";
        const double plainMs = MedianMs([&] {
            connection.exec(plain.c_str());
            connection.exec("SELECT vossa.vossa_write_access('page', 'bench', 'plain', 40)");
        });
        std::optional<std::vector<StoreReadRow>> first;
        StorePageRequest request;
        request.order = o.order;
        const double firstMs = MedianMs([&] { first = LoadStorePage(connection, month.criteria, request); });
        if (!first || first->empty()) {
            std::printf("  %-24s failed: %s\n", o.what, connection.lastError().c_str());
            continue;
        }
        StorePageRequest next = request;
        next.key = KeyOf(first->back());
        StorePageRequest last = request;
        last.backward = true;
        last.limit = lastRows;
        StorePageRequest middle = request;
        middle.skip = pages / 2 * kPage;
        const double figures[] = {firstMs, MedianMs([&] { LoadStorePage(connection, month.criteria, next); }),
                                  MedianMs([&] { LoadStorePage(connection, month.criteria, last); }),
                                  MedianMs([&] { LoadStorePage(connection, month.criteria, middle); })};
        std::printf("  %-24s %10.2f", o.what, plainMs);
        bool keyed = true;
        for (int i = 0; i < 4; ++i) {
            std::printf(" %5.2f %3.1fx", figures[i], figures[i] / plainMs);
            keyed = keyed && (i == 3 || figures[i] <= kTurnGoalRatio * plainMs);
        }
        std::printf("  %s\n", keyed ? "ok" : "OVER");
    }
    std::printf("  (a page in the middle passes over the reads before it: it is the plain OFFSET, not a keyset page)\n");
}

} // namespace

int main(int argc, char* argv[])
{
    const long long total = argc > 1 ? std::atoll(argv[1]) : 10000000;
    PgTestServer server;
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    PgConnection connection(server.connection(), PgSessionOptions{.applicationName = "bench_store_query",
                                                                  .statementTimeoutMs = 3600 * 1000});
    if (!connection.connected() || !UpgradeStoreSchema(connection).ok()) {
        std::fprintf(stderr, "no store schema\n");
        return 1;
    }
    if (!Fill(connection, total))
        return 1;

    std::printf("\n%lld reads from 8 stations; median of %d warm runs.\n", total, kRuns);
    std::printf("\nQuery: bound, count, log line and page 1 in one transaction (goal <= %.0f ms); its bound"
                " (newest read) and count alone, and a plain COUNT(*) of the same criteria beside it.\n",
                kQueryGoalMs);
    std::printf("  %-24s %10s %10s %10s %10s\n", "criterion", "matches", "query ms", "count ms", "COUNT ms");
    struct Counted {
        const Criterion* criterion;
        StoreQueryRun run;
    };
    std::vector<Counted> counted;
    const std::vector<Criterion> criteria = ViewerCriteria(total);
    for (const Criterion& criterion : criteria) {
        std::optional<StoreQueryRun> run;
        const double queryMs =
            MedianMs([&] { run = RunStoreQuery(connection, criterion.criteria, kPage, "bench"); });
        const std::string plain = "SELECT count(*) FROM vossa.vossa_reads" + PlainWhere(criterion.criteria);
        const double plainMs = MedianMs([&] { connection.exec(plain.c_str()); });
        const double countMs = MedianMs([&] { CountStoreReads(connection, criterion.criteria); });
        if (!run) {
            std::printf("  %-24s failed: %s\n", criterion.what, connection.lastError().c_str());
            continue;
        }
        std::printf("  %-24s %10lld %10.1f %10.1f %10.1f", criterion.what, run->total, queryMs, countMs, plainMs);
        Verdict(queryMs, kQueryGoalMs);
        counted.push_back({&criterion, *run});
    }

    std::printf("\nPage turns of %d (goal: page N <= %.0f x page 1), forward into the page and back out of it.\n",
                kPage, kTurnGoalRatio);
    std::printf("  %-24s %8s %8s %12s %12s %12s %12s %12s\n", "criterion", "pages", "page 1 ms", "2 back to 1",
                "middle fwd", "middle back", "last fwd", "last back");
    for (const Counted& c : counted) {
        const StoreQueryCriteria& bounded = c.run.criteria;
        const long long pages = (c.run.total + kPage - 1) / kPage;
        if (pages < 3) {
            std::printf("  %-24s %8lld  (too few pages for depths)\n", c.criterion->what, pages);
            continue;
        }
        const double first =
            MedianMs([&] { LoadStoreReadsAfter(connection, bounded, std::nullopt, kPage); });
        // Forward into page n continues after the last read of page n - 1; back out of
        // page n ends before its first read.
        const auto forwardInto = [&](long long n) {
            const StoreReadKey key = KeyAt(connection, bounded, (n - 1) * kPage - 1);
            return MedianMs([&] { LoadStoreReadsAfter(connection, bounded, key, kPage); });
        };
        const auto backOutOf = [&](long long n) {
            const StoreReadKey key = KeyAt(connection, bounded, (n - 1) * kPage);
            return MedianMs([&] { LoadStoreReadsBefore(connection, bounded, key, kPage); });
        };
        const long long middle = pages / 2;
        const double figures[] = {backOutOf(2), forwardInto(middle), backOutOf(middle), forwardInto(pages),
                                  backOutOf(pages)};
        std::printf("  %-24s %8lld %8.2f", c.criterion->what, pages, first);
        bool within = true;
        for (const double ms : figures) {
            std::printf(" %7.2f %4.1fx", ms, ms / first);
            within = within && ms <= kTurnGoalRatio * first;
        }
        std::printf("  %s\n", within ? "ok" : "OVER");
    }

    PrintFigures(connection, total);
    if (!counted.empty())
        PrintSortedPages(connection, counted.front().run);
    return 0;
}
