// Creating and upgrading the store from its SQL files, and checking its version.
#include "store/schema/store_schema.h"

#include "store/schema/schema_sql.h"

#include <functional>
#include <regex>
#include <string>

namespace {

// The steps of the stores made by older programs: kSteps[N - 1] leads to version N. An
// empty database gets the current schema whole instead. The step to version 3 moves every
// read into a new table: it is run apart (UpgradeToThree).
const char* const kSteps[] = {kStep1Sql, kStep2Sql, kStep3FinishSql, kStep4Sql};
static_assert(sizeof kSteps / sizeof kSteps[0] == kStoreSchemaVersion);

// How many old reads move in one transaction of the step to version 3.
constexpr int kMoveBatch = 5000;
// Moves a batch: what is moved is gone from the old table, so a restart moves the rest.
constexpr const char* kMoveReads =
    "WITH moved AS (DELETE FROM public.vossa_reads_v2 WHERE id IN"
    " (SELECT id FROM public.vossa_reads_v2 ORDER BY id LIMIT $1::integer) RETURNING *)"
    " INSERT INTO public.vossa_reads SELECT * FROM moved";

// An arbitrary key that only the administrator's upgrades take, before the store (and
// its lock row) may exist.
constexpr const char* kUpgradeLock = "SELECT pg_catalog.pg_advisory_xact_lock(7305417)";

// The partitions of this month and the next three, so that reads arriving soon find theirs.
constexpr const char* kComingMonths =
    "SELECT vossa.vossa_reads_add_month(m::date) FROM pg_catalog.generate_series("
    "pg_catalog.date_trunc('month', pg_catalog.now()), pg_catalog.date_trunc('month', pg_catalog.now())"
    " + interval '3 months', interval '1 month') m";

StoreFailure Run(PgConnection& connection, const char* sql)
{
    const PgResult result = connection.execScript(sql);
    return result.ok() ? StoreFailure{} : StatementFailure(result);
}

StoreFailure Run(PgConnection& connection, const char* sql, const std::vector<PgParam>& params)
{
    const PgResult result = connection.exec(sql, params);
    return result.ok() ? StoreFailure{} : StatementFailure(result);
}

// Makes a role when the server has none of that name.
StoreFailure EnsureRole(PgConnection& connection, const std::string& role)
{
    const PgResult exists =
        connection.exec("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {PgParam::Text(role)});
    if (!exists.ok())
        return StatementFailure(exists);
    if (exists.rows() == 1)
        return {};
    // The name was checked by ValidStoreName: it needs no more quoting than this.
    return Run(connection, ("CREATE ROLE \"" + role + "\" NOLOGIN").c_str());
}

StoreFailure EnsureRoles(PgConnection& connection, const std::string& storeName)
{
    const StoreRoles roles = RolesOfStore(storeName);
    for (const std::string* role : {&roles.desk, &roles.manager, &roles.viewer, &roles.fullView}) {
        if (StoreFailure failure = EnsureRole(connection, *role); !failure.ok())
            return failure;
    }
    return {};
}

// The store's name for a new store: the one given, else the database's.
std::optional<std::string> NewStoreName(PgConnection& connection, const std::string& given, StoreFailure& failure)
{
    std::string name = given;
    if (name.empty()) {
        const PgResult database = connection.exec("SELECT pg_catalog.current_database()");
        if (!database.ok() || database.rows() != 1) {
            failure = StatementFailure(database);
            return std::nullopt;
        }
        name = database.text(0, 0);
    }
    if (!ValidStoreName(name)) {
        failure = {StoreProblem::BadSetting, "\"" + name + "\" cannot name a store (its roles are named after it): "
                                             "give a name of lower-case letters, digits and _ (storeadmin init --store NAME)"};
        return std::nullopt;
    }
    return name;
}

StoreFailure CreateStore(PgConnection& connection, const std::string& given)
{
    StoreFailure failure;
    const std::optional<std::string> name = NewStoreName(connection, given, failure);
    if (!name)
        return failure;
    if (failure = EnsureRoles(connection, *name); !failure.ok())
        return failure;
    if (failure = Run(connection, kSchemaSql); !failure.ok())
        return failure;
    if (failure = Run(connection, "INSERT INTO vossa.vossa_store (store_name) VALUES ($1)", {PgParam::Text(*name)});
        !failure.ok())
        return failure;
    return Run(connection, "INSERT INTO vossa.vossa_schema (version) VALUES ($1)",
               {PgParam::Text(std::to_string(kStoreSchemaVersion))});
}

// Whether the step to version 3 has begun: the old reads' table is there beside the new.
std::optional<bool> MovingReads(PgConnection& connection, StoreFailure& failure)
{
    const PgResult moving = connection.exec("SELECT pg_catalog.to_regclass('public.vossa_reads_v2') IS NOT NULL");
    if (!moving.ok() || moving.rows() != 1) {
        failure = StatementFailure(moving);
        return std::nullopt;
    }
    return moving.text(0, 0) == "t";
}

StoreFailure InTransaction(PgConnection& connection, const std::function<StoreFailure()>& work)
{
    StoreFailure failure = Run(connection, "BEGIN");
    if (!failure.ok())
        return failure;
    if (failure = work(); !failure.ok()) {
        // The transaction's own failure is what the administrator needs; a failed rollback
        // only means the connection is gone, which ends the transaction all the same.
        Run(connection, "ROLLBACK");
        return failure;
    }
    return Run(connection, "COMMIT");
}

// A store below version 3 is brought to version 2 and given version 3's new reads table,
// then its reads move over a batch at a transaction. Each transaction takes the upgrade
// lock, so two administrators never move the same reads; one cut short (a restart, a lost
// connection) leaves a store that the next upgrade takes on from where it stopped.
StoreFailure UpgradeToThree(PgConnection& connection)
{
    StoreFailure failure = InTransaction(connection, [&] {
        StoreFailure why = Run(connection, kUpgradeLock);
        const std::optional<long long> version = why.ok() ? StoreSchemaVersion(connection, why) : std::nullopt;
        const std::optional<bool> moving = version ? MovingReads(connection, why) : std::nullopt;
        if (!moving || *version == 0 || *version >= 3 || *moving)
            return why;
        if (why = EnsureRoles(connection, kLegacyStoreName); !why.ok())
            return why;
        for (long long step = *version; step < 2; ++step) {
            if (why = Run(connection, kSteps[step]); !why.ok())
                return why;
        }
        if (why = Run(connection, "UPDATE vossa_schema SET version = 2"); !why.ok())
            return why;
        return Run(connection, kStep3Sql);
    });
    for (bool more = failure.ok(); more;) {
        failure = InTransaction(connection, [&] {
            StoreFailure why = Run(connection, kUpgradeLock);
            const std::optional<bool> moving = why.ok() ? MovingReads(connection, why) : std::nullopt;
            if (!moving || !*moving) {
                more = false;
                return why;
            }
            const PgResult moved = connection.exec(kMoveReads, {PgParam::Text(std::to_string(kMoveBatch))});
            if (!moved.ok())
                return StatementFailure(moved);
            more = moved.affectedRows() == kMoveBatch;
            return StoreFailure{};
        });
        more = more && failure.ok();
    }
    return failure;
}

StoreFailure UpgradeStore(PgConnection& connection, long long version)
{
    // The steps before version 4 grant to the roles older programs made.
    StoreFailure failure = EnsureRoles(connection, kLegacyStoreName);
    if (!failure.ok())
        return failure;
    for (long long step = version; step < kStoreSchemaVersion; ++step) {
        if (failure = Run(connection, kSteps[step]); !failure.ok())
            return failure;
    }
    return Run(connection, "UPDATE vossa.vossa_schema SET version = $1",
               {PgParam::Text(std::to_string(kStoreSchemaVersion))});
}

StoreFailure UpgradeInTransaction(PgConnection& connection, const std::string& storeName)
{
    // The files drop what they make again ("... does not exist, skipping"): no news for the
    // administrator. Warnings still come through.
    StoreFailure failure = Run(connection, "SET LOCAL client_min_messages = warning");
    if (!failure.ok())
        return failure;
    failure = Run(connection, kUpgradeLock);
    if (!failure.ok())
        return failure;
    const std::optional<long long> version = StoreSchemaVersion(connection, failure);
    if (!version)
        return failure;
    if (*version > kStoreSchemaVersion)
        return {StoreProblem::SchemaNewer, "the server's store schema is version " + std::to_string(*version) +
                                               ", newer than this program's " + std::to_string(kStoreSchemaVersion)};
    if (*version == 0)
        failure = CreateStore(connection, storeName);
    else if (*version < kStoreSchemaVersion)
        failure = UpgradeStore(connection, *version);
    if (!failure.ok())
        return failure;
    if (failure = Run(connection, kFunctionsSql); !failure.ok())
        return failure;
    // The months before the grants, so that the grants cover the new partitions too.
    if (failure = Run(connection, kComingMonths); !failure.ok())
        return failure;
    return Run(connection, kGrantsSql);
}

} // namespace

bool ValidStoreName(const std::string& name)
{
    static const std::regex valid("[a-z][a-z0-9_]{0,40}");
    return std::regex_match(name, valid);
}

StoreRoles RolesOfStore(const std::string& storeName)
{
    return {storeName + "_desk", storeName + "_manager", storeName + "_viewer", storeName + "_full_view"};
}

StoreFailure UpgradeStoreSchema(PgConnection& connection, const std::string& storeName)
{
    if (StoreFailure failure = UpgradeToThree(connection); !failure.ok())
        return failure;
    return InTransaction(connection, [&] { return UpgradeInTransaction(connection, storeName); });
}

std::optional<long long> StoreSchemaVersion(PgConnection& connection, StoreFailure& failure)
{
    // Version 4 keeps its version in the store's schema; older ones kept it in public.
    const PgResult where = connection.exec(
        "SELECT CASE WHEN pg_catalog.to_regclass('vossa.vossa_schema') IS NOT NULL THEN 'vossa'"
        " WHEN pg_catalog.to_regclass('public.vossa_schema') IS NOT NULL THEN 'public' ELSE '' END");
    if (!where.ok() || where.rows() != 1) {
        failure = StatementFailure(where);
        return std::nullopt;
    }
    if (where.text(0, 0).empty())
        return 0;
    const std::string sql = "SELECT coalesce(max(version), 0) FROM " + where.text(0, 0) + ".vossa_schema";
    const PgResult current = connection.exec(sql.c_str());
    if (!current.ok() || current.rows() != 1) {
        failure = StatementFailure(current);
        return std::nullopt;
    }
    return current.integer(0, 0);
}

std::optional<std::string> StoreName(PgConnection& connection, StoreFailure& failure)
{
    const PgResult result = connection.exec("SELECT store_name FROM vossa.vossa_store");
    if (!result.ok() || result.rows() != 1) {
        failure = result.ok() ? StoreFailure{StoreProblem::SchemaMissing, "the store's identity row is missing"}
                              : StatementFailure(result);
        return std::nullopt;
    }
    return result.text(0, 0);
}

StoreFailure CheckStoreSchema(PgConnection& connection)
{
    StoreFailure failure;
    const std::optional<long long> version = StoreSchemaVersion(connection, failure);
    if (!version)
        return failure;
    const std::string numbers = "the server's store schema is version " + std::to_string(*version) +
                                ", this program's is " + std::to_string(kStoreSchemaVersion);
    if (*version == 0)
        return {StoreProblem::SchemaMissing, "the store's tables are not on this server: run storeadmin init"};
    if (*version < kStoreSchemaVersion)
        return {StoreProblem::SchemaOlder, numbers + ": run storeadmin upgrade"};
    if (*version > kStoreSchemaVersion)
        return {StoreProblem::SchemaNewer, numbers};
    return {};
}

OpenedStore OpenStore(const std::string& connection, const PgSessionOptions& options)
{
    OpenedStore opened;
    opened.connection = std::make_unique<PgConnection>(connection, options);
    if (!opened.connection->connected())
        opened.failure = ConnectFailure(opened.connection->connectError());
    else
        opened.failure = CheckStoreSchema(*opened.connection);
    if (!opened.failure.ok())
        opened.connection.reset();
    return opened;
}
