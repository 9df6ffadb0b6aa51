// The schema steps of the shared store, version by version.
#include "store_schema.h"

#include "pg_connection.h"

namespace {

// Version 1: the reads of every station and the one blacklist. A read is identified by
// its station, its time record (to the millisecond) and the ID number, so sending it
// again, or importing an archive that holds it, never stores it twice. The indexes serve
// the viewer's criteria, each with the time for the window and the order.
constexpr const char* kVersion1 = R"SQL(
CREATE TABLE vossa_reads (
    id             bigserial PRIMARY KEY,
    station        text NOT NULL,
    stamp          bytea NOT NULL,
    read_at        timestamp(3) NOT NULL,
    base_message   bytea NOT NULL,
    photo          bytea,
    name           text NOT NULL,
    sex            text NOT NULL,
    id_number      text NOT NULL,
    latest_address text NOT NULL DEFAULT '',
    received_at    timestamptz NOT NULL DEFAULT now(),
    UNIQUE (station, stamp, id_number)
);
CREATE INDEX vossa_reads_time ON vossa_reads (read_at, id);
CREATE INDEX vossa_reads_name ON vossa_reads (name, read_at, id);
CREATE INDEX vossa_reads_id_number ON vossa_reads (id_number, read_at, id);
CREATE INDEX vossa_reads_sex ON vossa_reads (sex, read_at, id);
CREATE INDEX vossa_reads_station ON vossa_reads (station, read_at, id);

CREATE TABLE vossa_blacklist (
    id_number text PRIMARY KEY,
    value     text NOT NULL
);
CREATE FUNCTION vossa_blacklist_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('vossa_blacklist', '');
    RETURN NULL;
END $$;
CREATE TRIGGER vossa_blacklist_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
    ON vossa_blacklist FOR EACH STATEMENT EXECUTE FUNCTION vossa_blacklist_changed();
)SQL";

constexpr const char* kSteps[] = {kVersion1};
// The upgrade loop indexes kSteps up to kStoreSchemaVersion - 1. A version raised without its step
// would read past the array, and a step added without raising the version would not run; either
// now stops the build.
static_assert(sizeof kSteps / sizeof kSteps[0] == kStoreSchemaVersion);

// An arbitrary key that only this schema's upgrades take.
constexpr const char* kUpgradeLock = "SELECT pg_advisory_xact_lock(7305417)";

bool Run(PgConnection& connection, const char* sql) { return connection.execScript(sql).ok(); }

} // namespace

bool EnsureStoreSchema(PgConnection& connection)
{
    if (!Run(connection, "BEGIN"))
        return false;
    const auto fail = [&] {
        Run(connection, "ROLLBACK");
        return false;
    };
    if (!Run(connection, kUpgradeLock) ||
        !Run(connection, "CREATE TABLE IF NOT EXISTS vossa_schema (version integer NOT NULL)"))
        return fail();
    const PgResult current = connection.exec("SELECT coalesce(max(version), 0) FROM vossa_schema");
    if (!current.ok() || current.rows() != 1)
        return fail();
    const long long version = current.integer(0, 0);
    if (version > kStoreSchemaVersion)
        return fail();
    for (long long step = version; step < kStoreSchemaVersion; ++step) {
        if (!Run(connection, kSteps[step]))
            return fail();
    }
    if (version < kStoreSchemaVersion &&
        (!Run(connection, "DELETE FROM vossa_schema") ||
         !connection.exec("INSERT INTO vossa_schema (version) VALUES ($1)",
                          {PgParam::Text(std::to_string(kStoreSchemaVersion))})
              .ok()))
        return fail();
    return Run(connection, "COMMIT");
}

std::unique_ptr<PgConnection> OpenStore(const std::string& connection)
{
    auto opened = std::make_unique<PgConnection>(connection);
    if (!opened->connected() || !EnsureStoreSchema(*opened))
        return nullptr;
    return opened;
}
