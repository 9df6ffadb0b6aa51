// The walls between the store's roles, tried as an attacker holding one desk's, manager's
// or viewer's own login would: temporary tables named like the store's, locks, forged
// times, desks and log lines, direct selects, another store on the same server. Each
// attempt is refused or harmless, by the server's answer and by the rows afterwards; the
// same table runs on a store made new and on one upgraded from the public-schema layout.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "store/data/store_blacklist.h"
#include "store/data/store_desk.h"
#include "store/data/store_hits.h"
#include "store/data/store_reads.h"
#include "store/query/store_query.h"
#include "store/schema/schema_sql.h"
#include "store/schema/store_schema.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Made { New, Upgraded };

const StoreDesk kDeskA{"00000000-0000-4000-8000-00000000000a", "Gate A"};
const StoreDesk kDeskB{"00000000-0000-4000-8000-00000000000b", "Gate B"};

SystemTime March(int day) { return SystemTime{2026, 3, 0, uint16_t(day), 9, 0, 0, 0}; }

class StoreWalls : public ::testing::TestWithParam<Made> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        admin = std::make_unique<PgConnection>(server.connection());
        ASSERT_TRUE(admin->connected()) << admin->connectError();
        if (GetParam() == Made::Upgraded) {
            ASSERT_TRUE(MakeVersionThreeStore(*admin));
        }
        const StoreFailure made = UpgradeStoreSchema(*admin);
        ASSERT_TRUE(made.ok()) << made.reason;
        StoreFailure failure;
        const std::optional<std::string> name = StoreName(*admin, failure);
        ASSERT_TRUE(name) << failure.reason;
        roles = RolesOfStore(*name);
        for (const auto& [login, role] : {std::pair{"desk_a", roles.desk}, {"desk_b", roles.desk},
                                          {"chief", roles.manager}, {"clerk", roles.viewer}})
            ASSERT_TRUE(admin->execScript(("CREATE ROLE " + std::string(login) + " LOGIN IN ROLE " + role).c_str()).ok());
        deskA = Login("desk_a");
        deskB = Login("desk_b");
        manager = Login("chief");
        viewer = Login("clerk");
        for (auto [connection, desk] : {std::pair{deskA.get(), &kDeskA}, {deskB.get(), &kDeskB}}) {
            ASSERT_TRUE(GreetStore(*connection, *desk, 0, failure)) << failure.reason;
            for (int n = 1; n <= 3; ++n)
                ASSERT_EQ(StoreRead(*connection, *desk, PersonRead(desk == &kDeskA ? n : 10 + n, March(n))),
                          StoreReadResult::Stored);
        }
        ASSERT_EQ(AddServerBlacklistEntry(*manager, {PersonIdNumber(50), "2026-03-01 08:00:00 ; wanted"}, ""),
                  ServerAddResult::Added);
        // A hit of desk A's, hit 1, for desk B and the others to try their hands on.
        const StoredRead listed = PersonRead(50, March(9));
        ASSERT_EQ(RaiseStoreHit(*deskA, kDeskA, {listed.stamp, listed.baseMessage, listed.photo, "wanted"}).id, 1);
    }

    std::unique_ptr<PgConnection> Login(const std::string& login)
    {
        auto connection = std::make_unique<PgConnection>(server.connection() + " user=" + login);
        EXPECT_TRUE(connection->connected()) << connection->connectError();
        return connection;
    }

    long long Count(const std::string& sql) { return ServerNumber(*admin, sql.c_str()); }

    // What the attempts must leave as it was.
    std::string Fingerprint()
    {
        const PgResult result = admin->exec(
            "SELECT (SELECT string_agg(desk_id || ':' || encode(stamp, 'hex') || ':' || id_number, ',' ORDER BY id)"
            "        FROM vossa.vossa_reads)"
            " || '|' || (SELECT string_agg(seq || action || id_number || coalesce(desk_id, '-') || role || login, ','"
            "            ORDER BY seq) FROM vossa.vossa_blacklist_events)"
            " || '|' || (SELECT string_agg(id_number, ',' ORDER BY id_number) FROM vossa.vossa_blacklist)"
            " || '|' || (SELECT string_agg(desk_id || login, ',' ORDER BY desk_id) FROM vossa.vossa_desks)"
            " || '|' || (SELECT sum(reads) FROM vossa.vossa_read_days)"
            " || '|' || (SELECT string_agg(id || kind || desk_id || coalesce(decision, '-') || coalesce(decided_by, '-'),"
            "            ',' ORDER BY id) FROM vossa.vossa_hits)");
        return result.ok() && result.rows() == 1 ? result.text(0, 0) : "failed: " + result.error();
    }

    PgTestServer server;
    std::unique_ptr<PgConnection> admin, deskA, deskB, manager, viewer;
    StoreRoles roles;
};

struct Attempt {
    const char* who; // desk, manager or viewer
    std::string sql;
    const char* state; // the SQLSTATE of the refusal
};

// A read of desk B's, as desk A would forge it.
std::string ForgedRead(const StoreDesk& desk)
{
    return "INSERT INTO vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, name, sex, id_number)"
           " VALUES ('" + desk.id + "', '" + desk.label + "', '\\x01', now(), '\\x01', 'x', '1', '1')";
}

const std::string kQueryCall = "SELECT * FROM vossa.vossa_query_reads('x', 'x', '2026-03-01', '2026-04-01', NULL, NULL,"
                               " NULL, NULL, NULL, false, 40)";
const std::string kFiguresCall = "SELECT * FROM vossa.vossa_read_figures('x', 'x', '2026-03-01', '2026-03-31', NULL)";

TEST_P(StoreWalls, EveryRoleIsRefusedWhatItsRoleDoesNotNeed)
{
    const std::string before = Fingerprint();
    const std::vector<Attempt> attempts = {
        // Temporary tables, which could stand for a store table in a careless function.
        {"desk", "CREATE TEMP TABLE vossa_desks (desk_id text, login name)", "42501"},
        {"manager", "CREATE TEMP TABLE vossa_reads (id bigint)", "42501"},
        {"viewer", "CREATE TEMP TABLE vossa_access_log (seq bigint)", "42501"},
        // Objects of their own, in the store's schema or public.
        {"desk", "CREATE TABLE vossa.mine (a integer)", "42501"},
        {"viewer", "CREATE FUNCTION vossa.vossa_caller_role() RETURNS text LANGUAGE sql AS $$ SELECT 'admin' $$",
         "42501"},
        // Another desk's reads and identity.
        {"desk", "SELECT * FROM vossa.vossa_desk_read_keys('" + kDeskB.id + "', '2000-01-01', '2100-01-01')",
         "42501"},
        {"desk", ForgedRead(kDeskB), "42501"},
        {"desk", "SELECT * FROM vossa.vossa_desk_hello('" + kDeskB.id + "', 'mine now', now(), 0)", "42501"},
        {"desk", "UPDATE vossa.vossa_desks SET login = 'desk_a'", "42501"},
        // The blacklist's history: only through the functions, as oneself, at the server's time.
        {"desk", "SELECT vossa.vossa_blacklist_add('1', 'x', '" + kDeskB.id + "')", "42501"},
        {"desk", "SELECT vossa.vossa_blacklist_delete('" + PersonIdNumber(50) + "', '" + kDeskA.id + "')", "42501"},
        {"desk", "INSERT INTO vossa.vossa_blacklist_events (id_number, action, made_at, desk_id, role) VALUES"
                 " ('1', 'add', '2000-01-01', '" + kDeskA.id + "', 'desk')", "42501"},
        {"manager", "INSERT INTO vossa.vossa_blacklist_events (id_number, action, made_at, login, role) VALUES"
                    " ('1', 'add', '2000-01-01', 'desk_a', 'manager')", "42501"},
        {"manager", "DELETE FROM vossa.vossa_blacklist_events", "42501"},
        {"viewer", "SELECT * FROM vossa.vossa_blacklist", "42501"},
        {"viewer", "SELECT vossa.vossa_blacklist_add('1', 'x', NULL)", "42501"},
        // The day summary and the retention.
        {"desk", "UPDATE vossa.vossa_read_days SET reads = 0", "42501"},
        {"viewer", "SELECT * FROM vossa.vossa_read_days", "42501"},
        {"viewer", "SELECT * FROM vossa.vossa_read_hours", "42501"},
        {"desk", "UPDATE vossa.vossa_read_kinds SET reads = 0", "42501"},
        // The figures are the viewer's, logged.
        {"desk", kFiguresCall, "42501"},
        {"manager", kFiguresCall, "42501"},
        // A page's order is one of the read's own columns, never an expression of the caller's.
        {"viewer", "SELECT * FROM vossa.vossa_page_reads('page', 'x', 'x', '2026-03-01', '2026-04-01', NULL, NULL, NULL,"
                   " NULL, NULL, false, NULL, NULL, NULL, false, 40, p_sort => 'base_message')", "22023"},
        {"manager", "SELECT * FROM vossa.vossa_expire_reads()", "42501"},
        // Reads and photos without a line in the access log.
        {"viewer", "SELECT * FROM vossa.vossa_reads", "42501"},
        {"manager", "SELECT * FROM vossa.vossa_reads", "42501"},
        {"manager", "SELECT vossa.vossa_read_photo('x', 1)", "42501"},
        {"manager", kQueryCall, "42501"},
        {"desk", kQueryCall, "42501"},
        {"viewer", "SELECT * FROM vossa.vossa_latest_read('x', '" + PersonIdNumber(1) + "')", "42501"},
        {"desk", "SELECT * FROM vossa.vossa_latest_read('x', '" + PersonIdNumber(1) + "')", "42501"},
        // Log lines of their own making, and the log itself.
        {"viewer", "SELECT vossa.vossa_write_access('query', 'Gate B', 'forged', 0)", "42501"},
        {"viewer", "INSERT INTO vossa.vossa_access_log (login, program, desk, action, criteria, rows, role)"
                   " VALUES ('x', 'x', 'x', 'query', 'x', 0, 'x')", "42501"},
        {"manager", "SELECT * FROM vossa.vossa_access_log", "42501"},
        // The lines of a standby's reads: the viewer's own, written and completed only
        // through its functions.
        {"desk", "SELECT vossa.vossa_access_line('query', 'x', 'x', NULL, NULL, NULL, NULL, NULL, NULL, '')", "42501"},
        {"manager", "SELECT vossa.vossa_access_line('photo', 'x', 'read 1', NULL, NULL, NULL, NULL, NULL, NULL, '')",
         "42501"},
        {"viewer", "SELECT vossa.vossa_access_line('lookup', 'x', 'x', NULL, NULL, NULL, NULL, NULL, NULL, '')", "22023"},
        {"desk", "SELECT vossa.vossa_access_line_arrived(1)", "42501"},
        {"manager", "SELECT vossa.vossa_complete_access(1, 5)", "42501"},
        {"viewer", "SELECT vossa.vossa_standby_access('query', 'x', 'x', 0, NULL, NULL, NULL, NULL, NULL, NULL, '')", "42501"},
        {"viewer", "UPDATE vossa.vossa_access_log SET rows = 0", "42501"},
        {"viewer", "DELETE FROM vossa.vossa_access_log", "42501"},
        // The blacklist's queue.
        {"desk", "SELECT * FROM vossa.vossa_locks FOR UPDATE", "42501"},
        {"manager", "DO $$ BEGIN LOCK TABLE vossa.vossa_locks; END $$", "42501"},
        {"desk", "DO $$ BEGIN LOCK TABLE vossa.vossa_blacklist_events IN EXCLUSIVE MODE; END $$", "42501"},
        {"desk", "SELECT vossa.vossa_blacklist_queue('manager')", "42501"},
        // Hits: a desk raises its own and hears the decisions on its own; only managers
        // look at hits (through the logging function) and decide.
        {"desk", "SELECT * FROM vossa.vossa_hits", "42501"},
        {"desk", "SELECT * FROM vossa.vossa_alert_hits('x', NULL, NULL, 10)", "42501"},
        {"desk", "SELECT * FROM vossa.vossa_desk_hit_decisions('" + kDeskB.id + "', '{1}')", "42501"},
        {"desk", "SELECT vossa.vossa_desk_raise_hit('" + kDeskB.id + "', '\\x00', now()::timestamp, now(), '1', 'x',"
                 " '\\x00', NULL, 'x')", "42501"},
        {"desk", "SELECT * FROM vossa.vossa_decide_hit('x', 1, 'pass', 'mine')", "42501"},
        {"desk", "UPDATE vossa.vossa_hits SET decision = 'pass'", "42501"},
        {"desk", "INSERT INTO vossa.vossa_sighting_queue VALUES ('" + PersonIdNumber(1) + "')", "42501"},
        {"desk", "DO $$ BEGIN LOCK TABLE vossa.vossa_sighting_queue; END $$", "42501"},
        {"manager", "SELECT * FROM vossa.vossa_hits", "42501"},
        {"manager", "UPDATE vossa.vossa_hits SET decided_by = 'desk_a', decided_at = '2000-01-01'", "42501"},
        {"manager", "SELECT * FROM vossa.vossa_desk_hit_decisions('" + kDeskA.id + "', '{1}')", "42501"},
        {"viewer", "SELECT * FROM vossa.vossa_alert_hits('x', NULL, NULL, 10)", "42501"},
        {"viewer", "SELECT * FROM vossa.vossa_decide_hit('x', 1, 'refuse', 'x')", "42501"},
    };
    for (const Attempt& attempt : attempts) {
        PgConnection& login = std::string(attempt.who) == "desk"      ? *deskA
                              : std::string(attempt.who) == "manager" ? *manager
                                                                      : *viewer;
        const PgResult result = login.exec(attempt.sql.c_str());
        EXPECT_FALSE(result.ok()) << attempt.who << ": " << attempt.sql;
        EXPECT_EQ(result.sqlState(), attempt.state) << attempt.who << ": " << attempt.sql << ": " << result.error();
    }
    EXPECT_EQ(Fingerprint(), before);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_access_log"), 0);
}

// Functions are not misled by temporary tables named like every store table, even for a
// login that was given the right to make them: each still does only what the caller's role
// allows, and what it writes lands in the store's own tables.
TEST_P(StoreWalls, TemporaryTablesNamedLikeTheStoresMisleadNoFunction)
{
    ASSERT_TRUE(admin->execScript("GRANT TEMPORARY ON DATABASE postgres TO desk_a, clerk").ok());
    auto plantedDesk = Login("desk_a");
    auto plantedViewer = Login("clerk");
    for (PgConnection* planted : {plantedDesk.get(), plantedViewer.get()}) {
        for (const char* table :
             {"vossa_desks (desk_id text, login name, label text)", "vossa_store (store_id uuid, store_name text)",
              "vossa_reads (id bigint, desk_id text, station text, stamp bytea, id_number text, read_at timestamp)",
              "vossa_read_days (day date, station text, sex text, reads bigint, flagged bigint)",
              "vossa_read_hours (day date, station text, hour smallint, reads bigint)",
              "vossa_read_kinds (day date, station text, card_kind text, nationality text, reads bigint)",
              "vossa_blacklist (id_number text, value text)", "vossa_blacklist_events (seq bigint, id_number text)",
              "vossa_locks (name text)", "vossa_access_log (seq bigint)", "vossa_schema (version integer)",
              "vossa_hits (id bigint, kind text, desk_id text, stamp bytea, id_number text)",
              "vossa_sighting_queue (id_number text)"}) {
            const std::string sql = std::string("CREATE TEMP TABLE ") + table;
            const PgResult made = planted->exec(sql.c_str());
            ASSERT_TRUE(made.ok()) << sql << ": " << made.error();
        }
    }
    // The planted desk list names desk B as desk A's; the planted store makes everyone an admin.
    ASSERT_TRUE(plantedDesk->exec(("INSERT INTO pg_temp.vossa_desks (desk_id, login) VALUES ('" + kDeskB.id +
                                   "', 'desk_a')").c_str())
                    .ok());
    ASSERT_TRUE(plantedDesk->exec("INSERT INTO pg_temp.vossa_store (store_id, store_name) VALUES (gen_random_uuid(), 'x')")
                    .ok());
    const std::string before = Fingerprint();
    for (const std::string& sql :
         {"SELECT * FROM vossa.vossa_desk_read_keys('" + kDeskB.id + "', '2000-01-01', '2100-01-01')",
          ForgedRead(kDeskB), "SELECT vossa.vossa_blacklist_add('1', 'x', '" + kDeskB.id + "')",
          "SELECT vossa.vossa_blacklist_delete('" + PersonIdNumber(50) + "', '" + kDeskA.id + "')"}) {
        const PgResult result = plantedDesk->exec(sql.c_str());
        EXPECT_FALSE(result.ok()) << sql;
        EXPECT_EQ(result.sqlState(), "42501") << sql << ": " << result.error();
    }
    EXPECT_EQ(Fingerprint(), before);

    // What the desk may do goes to the store's tables, counted in the real summary.
    ASSERT_EQ(StoreRead(*plantedDesk, kDeskA, PersonRead(7, March(7))), StoreReadResult::Stored);
    ASSERT_EQ(AddServerBlacklistEntry(*plantedDesk, {PersonIdNumber(60), "2026-03-02 08:00:00 ; seen"}, kDeskA.id),
              ServerAddResult::Added);
    EXPECT_EQ(Count("SELECT sum(reads) FROM vossa.vossa_read_days"), 7);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_blacklist WHERE id_number = '" + PersonIdNumber(60) + "'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_blacklist_events WHERE id_number = '" + PersonIdNumber(60) +
                    "' AND desk_id = '" + kDeskA.id + "' AND role = 'desk'"),
              1);
    const StoredRead listed = PersonRead(60, March(8));
    EXPECT_EQ(RaiseStoreHit(*plantedDesk, kDeskA, {listed.stamp, listed.baseMessage, listed.photo, "seen"}).id, 2);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits WHERE desk_id = '" + kDeskA.id + "'"), 2);

    // The viewer's query writes its line in the store's log, not in the planted one.
    const PgResult query = plantedViewer->exec(kQueryCall.c_str());
    ASSERT_TRUE(query.ok()) << query.error();
    EXPECT_EQ(query.integer(0, 0), 7);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_access_log WHERE login = 'clerk' AND role = 'viewer'"), 1);
    // The figures come from the store's summaries, which count desk A's read too.
    const PgResult figures = plantedViewer->exec((kFiguresCall + " WHERE figure = 'day'").c_str());
    ASSERT_TRUE(figures.ok()) << figures.error();
    long long days = 0;
    for (int row = 0; row < figures.rows(); ++row)
        days += figures.integer(row, 2);
    EXPECT_EQ(days, 7);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_access_log WHERE login = 'clerk' AND action = 'figures'"), 1);
}

// An event's time, login, role and desk are the server's, and a log line's login, role,
// program and time; the caller's words are bounded.
TEST_P(StoreWalls, TheServerSaysWhoAndWhen)
{
    ASSERT_TRUE(manager->exec(("SELECT vossa.vossa_blacklist_add('" + PersonIdNumber(61) + "', 'x', '" + kDeskB.id +
                               "')").c_str())
                    .ok());
    const PgResult event = admin->exec(("SELECT login, role, coalesce(desk_id, '-'), abs(extract(epoch FROM made_at -"
                                        " now())) < 60 FROM vossa.vossa_blacklist_events WHERE id_number = '" +
                                        PersonIdNumber(61) + "'").c_str());
    ASSERT_EQ(event.rows(), 1);
    EXPECT_EQ(event.text(0, 0) + "|" + event.text(0, 1) + "|" + event.text(0, 2) + "|" + event.text(0, 3),
              "chief|manager|-|t");

    PgConnection forged(server.connection() + " user=clerk application_name=storeadmin");
    const std::string longCriteria(5000, 'c');
    ASSERT_TRUE(forged.exec(("SELECT * FROM vossa.vossa_query_reads('Gate B', '" + longCriteria +
                             "', '2026-03-01', '2026-04-01', NULL, NULL, NULL, NULL, NULL, false, 0)").c_str())
                    .ok());
    const PgResult line = admin->exec("SELECT login, role, program, length(criteria), abs(extract(epoch FROM at -"
                                      " now())) < 60 FROM vossa.vossa_access_log");
    ASSERT_EQ(line.rows(), 1);
    EXPECT_EQ(line.text(0, 0) + "|" + line.text(0, 1) + "|" + line.text(0, 2) + "|" + line.text(0, 3) + "|" +
                  line.text(0, 4),
              "clerk|viewer|norlen|1000|t");
}

// A desk that takes every lock it can (advisory keys, its tables, the blacklist's queue
// through its own add) and keeps its transaction open delays a manager's change by less
// than a second: the server ends the desk's session.
TEST_P(StoreWalls, ADeskHoldingEveryLockItCanTakeDelaysAManagerLessThanASecond)
{
    // The desk's add in its transaction, and in a savepoint of its own (whose lock names
    // the savepoint, not the transaction).
    for (const char* savepoint : {"", "SAVEPOINT mine"}) {
        auto desk = Login("desk_a");
        const std::string held = PersonIdNumber(63);
        ASSERT_TRUE(desk->execScript("BEGIN").ok());
        for (const std::string& sql :
             {std::string("SELECT pg_advisory_lock(7305419)"), std::string("SELECT pg_advisory_lock(7305418, 0)"),
              std::string("LOCK TABLE vossa.vossa_reads IN ROW EXCLUSIVE MODE"),
              std::string("LOCK TABLE vossa.vossa_blacklist IN ACCESS SHARE MODE"),
              std::string("LOCK TABLE vossa.vossa_blacklist_events IN ACCESS SHARE MODE"), std::string(savepoint),
              "SELECT vossa.vossa_blacklist_add('" + held + "', 'x', '" + kDeskA.id + "')"}) {
            if (sql.empty())
                continue;
            const PgResult taken = desk->exec(sql.c_str());
            ASSERT_TRUE(taken.ok()) << sql << ": " << taken.error();
        }
        const std::string number = PersonIdNumber(*savepoint ? 64 : 62);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(AddServerBlacklistEntry(*manager, {number, "2026-03-03 08:00:00 ; wanted"}, ""),
                  ServerAddResult::Added);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("a manager's add while a desk holds every lock it can take%s: %.0f ms (goal: under 1000 ms)\n",
                    *savepoint ? " (its add in a savepoint)" : "", ms);
        EXPECT_LT(ms, 1000.0);
        // The desk's open transaction went with its session: its add is not in the history.
        EXPECT_FALSE(desk->exec("SELECT 1").ok());
        EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_blacklist_events WHERE id_number = '" + held + "'"), 0);
    }
    // The desks that did nothing of the kind were left alone.
    EXPECT_TRUE(deskB->exec("SELECT 1").ok());
}

// A forged notification on the blacklist's channel changes nothing: it only wakes a desk
// to read the history, which is as it was.
TEST_P(StoreWalls, AForgedNotificationChangesNothing)
{
    const std::string before = Fingerprint();
    ASSERT_TRUE(deskB->execScript("LISTEN vossa_blacklist").ok());
    ASSERT_TRUE(deskA->execScript("NOTIFY vossa_blacklist, '999999999'").ok());
    ASSERT_TRUE(deskB->exec("SELECT 1").ok());
    EXPECT_EQ(deskB->takeNotifications(kBlacklistChannel).size(), 1u);
    EXPECT_EQ(Fingerprint(), before);
}

// Two stores on one server share nothing: a login of one may not connect to the other's
// database, and the grants leave other applications' objects alone.
TEST_P(StoreWalls, TwoStoresOnOneServerShareNothing)
{
    ASSERT_TRUE(admin->execScript("CREATE DATABASE other").ok());
    PgConnection other(server.connection() + " dbname=other");
    ASSERT_TRUE(other.execScript("CREATE TABLE public.app_table (a integer); GRANT SELECT ON public.app_table TO PUBLIC")
                    .ok());
    ASSERT_TRUE(UpgradeStoreSchema(other, "second").ok());
    for (const char* login : {"desk_a", "chief", "clerk"}) {
        PgConnection stranger(server.connection() + " dbname=other user=" + login);
        EXPECT_FALSE(stranger.connected()) << login;
        EXPECT_EQ(ConnectFailure(stranger.connectError()).problem, StoreProblem::Permission) << stranger.connectError();
    }
    const PgResult acl = other.exec("SELECT relacl::text FROM pg_class WHERE relname = 'app_table'");
    ASSERT_EQ(acl.rows(), 1);
    EXPECT_NE(acl.text(0, 0).find("=r/"), std::string::npos) << acl.text(0, 0);
    EXPECT_EQ(ServerNumber(other, "SELECT count(*) FROM pg_roles WHERE rolname IN ('second_desk', 'second_manager',"
                                  " 'second_viewer')"),
              3);
}

INSTANTIATE_TEST_SUITE_P(NewAndUpgraded, StoreWalls, ::testing::Values(Made::New, Made::Upgraded),
                         [](const ::testing::TestParamInfo<Made>& info) {
                             return info.param == Made::New ? "New" : "Upgraded";
                         });

// The store's schema as the catalog describes it: its relations with their rights, columns,
// constraints, indexes, triggers and policies, its functions with their bodies, settings
// and rights, and the rights on the schema. Object ids and owners' names aside, two stores
// with the same description are the same schema.
constexpr const char* kCatalogDescription = R"SQL(
SELECT string_agg(line, E'\n' ORDER BY line) FROM (
    SELECT 'relation ' || c.relname || ' ' || c.relkind::text || ' rls=' || c.relrowsecurity || ' acl=' ||
           coalesce(c.relacl::text, '') AS line
        FROM pg_class c WHERE c.relnamespace = 'vossa'::regnamespace
    UNION ALL
    SELECT 'column ' || c.relname || '.' || a.attname || ' #' ||
           row_number() OVER (PARTITION BY c.oid ORDER BY a.attnum) || ' ' ||
           format_type(a.atttypid, a.atttypmod) || ' notnull=' || a.attnotnull || ' default=' ||
           coalesce(pg_get_expr(d.adbin, d.adrelid), '')
        FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
        LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
        WHERE c.relnamespace = 'vossa'::regnamespace AND a.attnum > 0 AND NOT a.attisdropped
              AND c.relkind IN ('r', 'p')
    UNION ALL
    SELECT 'constraint ' || r.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid)
        FROM pg_constraint k JOIN pg_class r ON r.oid = k.conrelid WHERE k.connamespace = 'vossa'::regnamespace
    UNION ALL
    SELECT 'index ' || pg_get_indexdef(i.indexrelid)
        FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relnamespace = 'vossa'::regnamespace
    UNION ALL
    SELECT 'trigger ' || pg_get_triggerdef(g.oid)
        FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid
        WHERE c.relnamespace = 'vossa'::regnamespace AND NOT g.tgisinternal
    UNION ALL
    SELECT 'policy ' || p.tablename || ' ' || p.policyname || ' ' || p.cmd || ' ' || p.roles::text || ' ' ||
           coalesce(p.qual, '') || ' ' || coalesce(p.with_check, '')
        FROM pg_policies p WHERE p.schemaname = 'vossa'
    UNION ALL
    SELECT 'function ' || p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ') ' ||
           pg_get_function_result(p.oid) || ' definer=' || p.prosecdef || ' volatile=' || p.provolatile::text ||
           ' config=' || coalesce(p.proconfig::text, '') || ' acl=' || coalesce(p.proacl::text, '') ||
           ' body=' || md5(p.prosrc)
        FROM pg_proc p WHERE p.pronamespace = 'vossa'::regnamespace
    UNION ALL
    SELECT 'schema acl=' || coalesce(n.nspacl::text, '') FROM pg_namespace n WHERE n.nspname = 'vossa'
) described
)SQL";

// A store made by running every step from version 1 on is the store schema.sql,
// functions.sql and grants.sql make in an empty database.
TEST(StoreSchemaFiles, TheStepsFromVersionOneMakeTheSchemaOfTheFiles)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.execScript("CREATE DATABASE stepped").ok());
    ASSERT_TRUE(admin.execScript("CREATE DATABASE made").ok());
    PgConnection stepped(server.connection() + " dbname=stepped");
    const std::string versionOne =
        std::string("CREATE TABLE vossa_schema (version integer NOT NULL); INSERT INTO vossa_schema VALUES (1);") +
        kStep1Sql;
    ASSERT_TRUE(stepped.execScript(versionOne.c_str()).ok());
    const StoreFailure upgraded = UpgradeStoreSchema(stepped);
    ASSERT_TRUE(upgraded.ok()) << upgraded.reason;
    PgConnection made(server.connection() + " dbname=made");
    const StoreFailure created = UpgradeStoreSchema(made, kLegacyStoreName);
    ASSERT_TRUE(created.ok()) << created.reason;

    const PgResult a = stepped.exec(kCatalogDescription);
    const PgResult b = made.exec(kCatalogDescription);
    ASSERT_TRUE(a.ok() && b.ok()) << a.error() << b.error();
    EXPECT_GT(a.text(0, 0).size(), 1000u);
    EXPECT_EQ(a.text(0, 0), b.text(0, 0));
    // Nothing of the store stays in public.
    EXPECT_EQ(ServerNumber(stepped, "SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace"), 0);
}

// The step to version 3 moves the reads in batches, each committed: an upgrade cut short
// after the new table was made and part of the reads moved is taken on by the next one,
// and no read is lost or doubled.
TEST(StoreSchemaFiles, AnUpgradeCutShortWhileMovingReadsGoesOnWhereItStopped)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    PgConnection admin(server.connection());
    const std::string versionTwo = std::string("CREATE ROLE vossa_desk NOLOGIN; CREATE ROLE vossa_manager NOLOGIN;"
                                               " CREATE ROLE vossa_viewer NOLOGIN;"
                                               " CREATE TABLE vossa_schema (version integer NOT NULL);"
                                               " INSERT INTO vossa_schema VALUES (2);") +
                                   kStep1Sql + kStep2Sql;
    ASSERT_TRUE(admin.execScript(versionTwo.c_str()).ok());
    ASSERT_TRUE(admin.execScript("INSERT INTO vossa_reads (station, stamp, read_at, base_message, name, sex, id_number)"
                                 " SELECT 'Gate ' || (n % 3), int4send(n), timestamp '2026-01-01' + n * interval '1 minute',"
                                 " '\\x00', 'p' || n, '1', lpad(n::text, 18, '0') FROM generate_series(1, 12000) n")
                    .ok());
    const char* fingerprint = "SELECT count(*) || ':' || md5(string_agg(id || station || read_at || id_number, ','"
                              " ORDER BY id)) FROM vossa_reads";
    const std::string before = admin.exec(fingerprint).text(0, 0);

    // The first transaction of the step, and one batch of the reads, then the cut.
    ASSERT_TRUE(admin.execScript(kStep3Sql).ok());
    ASSERT_TRUE(admin.execScript("WITH moved AS (DELETE FROM vossa_reads_v2 WHERE id IN (SELECT id FROM vossa_reads_v2"
                                 " ORDER BY id LIMIT 5000) RETURNING *) INSERT INTO vossa_reads SELECT * FROM moved")
                    .ok());

    const StoreFailure upgraded = UpgradeStoreSchema(admin);
    ASSERT_TRUE(upgraded.ok()) << upgraded.reason;
    ASSERT_TRUE(admin.execScript("SET search_path = vossa").ok());
    EXPECT_EQ(admin.exec(fingerprint).text(0, 0), before);
    EXPECT_EQ(ServerNumber(admin, "SELECT sum(reads) FROM vossa.vossa_read_days"), 12000);
    EXPECT_EQ(ServerNumber(admin, "SELECT max(version) FROM vossa.vossa_schema"), kStoreSchemaVersion);
}

} // namespace
