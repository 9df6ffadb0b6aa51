// The figures of the 统计 view and storeadmin report on the store: every figure equals a
// plain COUNT(*) ... GROUP BY over the same reads, for an empty period, one day, periods
// across day and month edges, every station and one; on a store made new and on one
// upgraded from the public-schema layout (whose reads the upgrade counts); after reads
// sent through the desks' own path, sent again, and deleted. The look writes its line in
// the access log.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "common/record/card_layout.h"
#include "store/query/store_figures.h"
#include "store/schema/store_schema.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

enum class Made { New, Upgraded };

// A figure's counts by item, zeros left out: "day", "hour", "station", "kind" (the store's
// text: empty for the resident card), "nationality", "hits" and "flagged".
using FigureCounts = std::map<std::string, std::map<std::string, long long>>;

FigureCounts CountsOf(const ReadFigures& figures)
{
    FigureCounts counts;
    const auto add = [&](const char* figure, const std::string& item, long long n) {
        if (n != 0)
            counts[figure][item] = n;
    };
    for (Day day = figures.first; day <= figures.last; day += std::chrono::days{1}) {
        const DayFigures& d = figures.days[size_t((day - figures.first).count())];
        add("day", DayText(day), d.reads);
        add("hits", DayText(day), d.hits);
        add("flagged", DayText(day), d.doubted);
    }
    for (int hour = 0; hour < 24; ++hour)
        add("hour", std::to_string(hour), figures.hours[size_t(hour)]);
    for (const auto& [station, n] : figures.stations)
        add("station", station, n);
    for (const auto& [kind, n] : figures.kinds)
        add("kind", kind == kResidentKind ? "" : std::string(1, kind), n);
    for (const auto& [nationality, n] : figures.nationalities)
        add("nationality", nationality, n);
    return counts;
}

// The same figures by plain counts over the reads of the period's days.
FigureCounts PlainCounts(PgConnection& admin, const std::string& first, const std::string& last,
                         const std::string& station)
{
    const PgResult result = admin.exec(
        "WITH r AS (SELECT * FROM vossa.vossa_reads WHERE read_at >= $1::date AND read_at < $2::date + 1"
        "           AND ($3 = '' OR station = $3))"
        " SELECT 'day', read_at::date::text, count(*) FROM r GROUP BY 2"
        " UNION ALL SELECT 'hour', extract(hour FROM read_at)::int::text, count(*) FROM r GROUP BY 2"
        " UNION ALL SELECT 'station', station, count(*) FROM r GROUP BY 2"
        " UNION ALL SELECT 'kind', card_kind, count(*) FROM r GROUP BY 2"
        " UNION ALL SELECT 'nationality', nationality, count(*) FROM r WHERE nationality <> '' GROUP BY 2"
        " UNION ALL SELECT 'hits', read_at::date::text, count(*) FROM vossa.vossa_hits WHERE kind = 'listed'"
        "           AND read_at >= $1::date AND read_at < $2::date + 1 AND ($3 = '' OR station = $3) GROUP BY 2"
        " UNION ALL SELECT 'flagged', read_at::date::text, count(*) FROM r WHERE clock_flag GROUP BY 2",
        {PgParam::Text(first), PgParam::Text(last), PgParam::Text(station)});
    EXPECT_TRUE(result.ok()) << result.error();
    FigureCounts counts;
    for (int row = 0; row < result.rows(); ++row)
        counts[result.text(row, 0)][result.text(row, 1)] = result.integer(row, 2);
    return counts;
}

// Reads written straight into the reads table (as the administrator, in the schema the
// store has then): station, time, number, kind, nationality, and a time ahead of the
// server's for a read it doubts.
struct RawRead {
    const char* station;
    const char* at;
    int person;
    const char* kind;
    const char* nationality;
    bool doubted;
};

constexpr RawRead kRawReads[] = {
    {"Gate A", "2026-02-28 23:59:59", 1, "", "", false},
    {"Gate A", "2026-03-01 00:00:00", 2, "", "", false},
    {"Gate A", "2026-03-01 08:15:00", 7, "", "", false}, // a listed number: the desk raised a hit
    {"Gate A", "2026-03-01 08:45:00", 3, "I", "GBR", false},
    {"Gate A", "2026-03-01 23:59:59", 4, "I", "USA", false},
    {"Gate A", "2026-03-15 12:00:00", 5, "J", "", false},
    {"Gate A", "2026-03-31 23:59:59", 7, "", "", false},
    {"Gate A", "2026-04-01 00:00:00", 6, "I", "GBR", false},
    {"Gate B", "2026-03-01 08:30:00", 8, "", "", true},
    {"Gate B", "2026-03-01 09:00:00", 9, "I", "KOR", false},
    {"Gate B", "2026-03-02 10:00:00", 10, "", "", false},
};

void InsertRawReads(PgConnection& admin, const char* schema)
{
    // Each read's time record is its own (its place in the table).
    for (size_t at = 0; at < std::size(kRawReads); ++at) {
        const RawRead& r = kRawReads[at];
        const PgResult inserted = admin.exec(
            ("INSERT INTO " + std::string(schema) +
             ".vossa_reads (station, stamp, read_at, base_message, name, sex, id_number, card_kind, nationality,"
             " read_at_utc) VALUES ($1, int8send($3::bigint), $2::timestamp, '\\x00', 'x', '男', $4, $5, $6,"
             " CASE WHEN $7 THEN now() + interval '1 day' END)")
                .c_str(),
            {PgParam::Text(r.station), PgParam::Text(r.at), PgParam::Text(std::to_string(at)),
             PgParam::Text(PersonIdNumber(r.person)), PgParam::Text(r.kind), PgParam::Text(r.nationality),
             PgParam::Text(r.doubted ? "true" : "false")});
        ASSERT_TRUE(inserted.ok()) << inserted.error();
    }
}

class StoreFigures : public ::testing::TestWithParam<Made> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        admin = std::make_unique<PgConnection>(server.connection());
        ASSERT_TRUE(admin->connected()) << admin->connectError();
        if (GetParam() == Made::Upgraded) {
            // A store as programs of version 3 left it, with reads.
            ASSERT_TRUE(MakeVersionThreeStore(*admin));
            InsertRawReads(*admin, "public");
            ASSERT_TRUE(UpgradeStoreSchema(*admin).ok());
        } else {
            ASSERT_TRUE(UpgradeStoreSchema(*admin).ok());
            InsertRawReads(*admin, "vossa");
        }
        // The desks' hits of the listed holder 7 (a sighting of 9 is not a hit).
        for (const std::string& gate : {"Gate A", "Gate B"})
            TestDesk(*admin, gate);
        const PgResult hits = admin->exec(
            "INSERT INTO vossa.vossa_hits (kind, desk_id, station, stamp, read_at, id_number, name, base_message)"
            " SELECT CASE WHEN r.id_number = $1 THEN 'listed' ELSE 'sighting' END, d.desk_id, r.station, r.stamp,"
            " r.read_at, r.id_number, r.name, r.base_message FROM vossa.vossa_reads r"
            " JOIN vossa.vossa_desks d ON d.label = r.station WHERE r.id_number IN ($1, $2)",
            {PgParam::Text(PersonIdNumber(7)), PgParam::Text(PersonIdNumber(9))});
        ASSERT_TRUE(hits.ok()) << hits.error();
        ASSERT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_hits"), 3);
        StoreFailure failure;
        const std::optional<std::string> name = StoreName(*admin, failure);
        ASSERT_TRUE(name) << failure.reason;
        ASSERT_TRUE(admin->execScript(("CREATE ROLE clerk LOGIN IN ROLE " + RolesOfStore(*name).viewer).c_str()).ok());
        viewer = std::make_unique<PgConnection>(server.connection() + " user=clerk");
        ASSERT_TRUE(viewer->connected()) << viewer->connectError();
    }

    // Every period and station of the table, figures against plain counts.
    void ExpectFiguresAreCounts()
    {
        const struct {
            const char* first;
            const char* last;
        } periods[] = {
            {"2026-05-01", "2026-05-31"}, // no reads
            {"2026-03-01", "2026-03-01"}, // one day, both its edges
            {"2026-02-28", "2026-03-01"}, // across a month's edge
            {"2026-03-01", "2026-03-31"},
            {"2026-03-31", "2026-04-01"},
        };
        for (const auto& period : periods) {
            for (const std::string station : {"", "Gate B"}) {
                SCOPED_TRACE(std::string(period.first) + " .. " + period.last + " " + station);
                const std::optional<ReadFigures> figures = LoadStoreFigures(
                    *viewer, {*ParseDayText(period.first), *ParseDayText(period.last), station, "Test desk"});
                ASSERT_TRUE(figures) << viewer->lastError();
                EXPECT_TRUE(figures->hitsAndClocks);
                EXPECT_EQ(CountsOf(*figures), PlainCounts(*admin, period.first, period.last, station));
            }
        }
        // The reads of March give every figure something to count.
        EXPECT_EQ(PlainCounts(*admin, "2026-03-01", "2026-03-31", "").size(), 7u);
    }

    PgTestServer server;
    std::unique_ptr<PgConnection> admin, viewer;
};

} // namespace

TEST_P(StoreFigures, EveryFigureIsThePlainCountOfItsReads)
{
    ExpectFiguresAreCounts();
    // A look at the figures is a line of the access log: the criteria, no rows.
    const std::vector<std::string> log = AccessLogLines(*admin);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "clerk | norlen | Test desk | figures | 2026-03-31 00:00:00 .. 2026-04-01 23:59:59; 站点=Gate B | 0");

    // Reads sent by a desk (one of them twice, one of a listed number) and reads deleted
    // follow into the figures.
    const StoreDesk desk = TestDesk(*admin, "Gate C");
    for (const int n : {7, 11, 11})
        StoreRead(*admin, desk, PersonRead(n, SystemTime{2026, 3, 0, 1, 23, uint16_t(n), 0, 0}));
    ASSERT_TRUE(admin->execScript("DELETE FROM vossa.vossa_reads WHERE read_at IN ('2026-03-01 08:45:00',"
                                  " '2026-03-02 10:00:00')")
                    .ok());
    ExpectFiguresAreCounts();
}

INSTANTIATE_TEST_SUITE_P(NewAndUpgraded, StoreFigures, ::testing::Values(Made::New, Made::Upgraded),
                         [](const ::testing::TestParamInfo<Made>& info) {
                             return info.param == Made::New ? "New" : "Upgraded";
                         });

// A viewer on a standby gets the figures the primary gives, with the look's line written
// on the primary first; without that line the standby gives none.
TEST(StoreFiguresOnAStandby, TheLineGoesToThePrimaryFirst)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    PgConnection admin(server.connection());
    ASSERT_TRUE(UpgradeStoreSchema(admin).ok());
    InsertRawReads(admin, "vossa");
    StoreFailure failure;
    const std::optional<std::string> name = StoreName(admin, failure);
    ASSERT_TRUE(name) << failure.reason;
    ASSERT_TRUE(admin.execScript(("CREATE ROLE clerk LOGIN IN ROLE " + RolesOfStore(*name).viewer).c_str()).ok());
    PgTestServer standby(StandbyOf{server});
    ASSERT_EQ(standby.error(), "");
    PgConnection primary(server.connection() + " user=clerk");
    PgConnection reader("host=" + standby.host() + "," + server.host() + " user=clerk dbname=postgres",
                        {.target = PgTarget::PreferStandby});
    ASSERT_TRUE(primary.connected() && reader.onStandby());
    ASSERT_TRUE(WaitFor([&] { return ServerNumber(reader, "SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'") == 1; },
                        10000));

    const StoreFigureCriteria march{DayOf(2026, 3, 1), DayOf(2026, 3, 31), "Gate B", "Desk 9"};
    const std::optional<ReadFigures> there = LoadStoreFigures(primary, march);
    const std::optional<ReadFigures> here = LoadStoreFigures(reader, march);
    ASSERT_TRUE(there && here) << reader.lastError();
    EXPECT_EQ(CountsOf(*here), CountsOf(*there));
    EXPECT_EQ(here->Total(), 3);
    EXPECT_EQ(ServerNumber(admin, "SELECT count(*) FROM vossa.vossa_access_log WHERE action = 'figures' AND rows = 0"
                                  " AND station = 'Gate B'"),
              2);
    ASSERT_TRUE(reader.exec("SELECT set_config('vossa.access_line', '', false)").ok());
    const PgResult unlogged =
        reader.exec("SELECT * FROM vossa.vossa_read_figures('Desk 9', 'x', '2026-03-01', '2026-03-31', NULL)");
    EXPECT_FALSE(unlogged.ok());
    EXPECT_EQ(unlogged.sqlState(), "42501") << unlogged.error();
}
