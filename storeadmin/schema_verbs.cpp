// init, upgrade and confirm-restore: the store's schema, its grants and its epoch.
#include "storeadmin/admin_verbs.h"

#include "store/pg/pg_connection.h"
#include "store/schema/store_schema.h"

#include <cstdio>
#include <optional>

namespace {

// Store tables that belong to a login other than the one running this, which is no
// superuser: on a store made by older programs, the one login every desk shared. An owner
// may change or drop its tables whatever the grants say.
void WarnOfOtherOwners(PgConnection& connection)
{
    const PgResult owners = connection.exec(
        "SELECT DISTINCT o.rolname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
        " JOIN pg_roles o ON o.oid = c.relowner"
        " WHERE n.nspname = 'vossa' AND c.relname LIKE 'vossa\\_%' AND c.relkind IN ('r', 'S')"
        " AND o.rolname <> current_user AND NOT o.rolsuper ORDER BY 1");
    for (int row = 0; row < owners.rows(); ++row) {
        const std::string owner = owners.text(row, 0);
        std::fprintf(stderr,
                     "storeadmin: warning: store tables belong to the login \"%s\", which may change or drop them "
                     "whatever its grants say.\n"
                     "storeadmin: hint: once every desk has its own login (storeadmin add-desk), give the tables "
                     "to this login and stop that one logging in:\n"
                     "  REASSIGN OWNED BY \"%s\" TO CURRENT_USER;  ALTER ROLE \"%s\" NOLOGIN;\n",
                     owner.c_str(), owner.c_str(), owner.c_str());
    }
}

// Reads from before desks had identities: each desk claims those sent under its station
// name at its first greeting.
void ReportUnclaimedReads(PgConnection& connection)
{
    const PgResult unclaimed =
        connection.exec("SELECT count(*), count(DISTINCT station) FROM vossa.vossa_reads WHERE desk_id IS NULL");
    if (unclaimed.ok() && unclaimed.rows() == 1 && unclaimed.integer(0, 0) > 0)
        std::printf("%lld reads from %lld station names were stored before desks had identities; each desk "
                    "takes those of its Station= name at its first connection, so keep the names until then\n",
                    unclaimed.integer(0, 0), unclaimed.integer(0, 1));
}

std::optional<long long> VersionOnServer(PgConnection& connection)
{
    StoreFailure failure;
    const std::optional<long long> version = StoreSchemaVersion(connection, failure);
    if (!version)
        Refused(failure);
    return version;
}

int Upgrade(PgConnection& connection, const std::string& storeName = {})
{
    const StoreFailure failure = UpgradeStoreSchema(connection, storeName);
    if (!failure.ok())
        return Refused(failure);
    WarnOfOtherOwners(connection);
    return kExitDone;
}

} // namespace

int RunInit(PgConnection& connection, const AdminCommand& command)
{
    const std::optional<long long> version = VersionOnServer(connection);
    if (!version)
        return kExitRefused;
    if (*version != 0 && *version < kStoreSchemaVersion)
        return Refused("the store on this server is at version " + std::to_string(*version) +
                       ": back it up (pg_dump), then run storeadmin upgrade");
    if (const int status = Upgrade(connection, command.store); status != kExitDone)
        return status;
    const PgResult store = connection.exec("SELECT store_id, store_name FROM vossa.vossa_store");
    const bool known = store.ok() && store.rows() == 1;
    const std::string id = known ? store.text(0, 0) : "?";
    const StoreRoles roles = RolesOfStore(known ? store.text(0, 1) : "?");
    if (*version == 0)
        std::printf("store created at version %d (store id %s); roles %s, %s and %s ready\n", kStoreSchemaVersion,
                    id.c_str(), roles.desk.c_str(), roles.manager.c_str(), roles.viewer.c_str());
    else
        std::printf("store already at version %d (store id %s); roles and grants given again\n",
                    kStoreSchemaVersion, id.c_str());
    return kExitDone;
}

int RunUpgrade(PgConnection& connection)
{
    const std::optional<long long> version = VersionOnServer(connection);
    if (!version)
        return kExitRefused;
    if (*version == 0)
        return Refused("there is no store on this server to upgrade: run storeadmin init");
    if (const int status = Upgrade(connection); status != kExitDone)
        return status;
    if (*version == kStoreSchemaVersion) {
        std::printf("store already at version %d; roles and grants given again\n", kStoreSchemaVersion);
        return kExitDone;
    }
    std::printf("store upgraded from version %lld to version %d\n", *version, kStoreSchemaVersion);
    ReportUnclaimedReads(connection);
    return kExitDone;
}

int RunConfirmRestore(PgConnection& connection)
{
    if (!StoreReady(connection))
        return kExitRefused;
    // The new epoch must be above any a desk may have recorded, and a restored backup may
    // hold an epoch below one confirmed since: the server's clock in milliseconds is above
    // every earlier confirmation's, and one more than the current value keeps it rising
    // should the clock have been set back. The blacklist's channel tells every connected
    // desk to greet the store again now rather than at its next greeting.
    const PgResult raised = connection.exec(
        "WITH old AS (SELECT epoch FROM vossa.vossa_store FOR UPDATE),"
        " raised AS (UPDATE vossa.vossa_store s"
        " SET epoch = greatest(old.epoch + 1, (extract(epoch FROM clock_timestamp()) * 1000)::bigint)"
        " FROM old RETURNING old.epoch AS was, s.epoch AS now)"
        " SELECT was, now, pg_notify($1, 'epoch') FROM raised",
        {PgParam::Text(kBlacklistChannel)});
    if (!raised.ok())
        return Refused(StatementFailure(raised));
    if (raised.rows() != 1)
        return Refused("the store's identity row (vossa.vossa_store) is missing");
    std::printf("store epoch raised from %lld to %lld: desks that stopped following the blacklist join it again "
                "now (or at their next connection), keeping their own entries\n",
                raised.integer(0, 0), raised.integer(0, 1));
    return kExitDone;
}

int Refused(const std::string& reason)
{
    std::fprintf(stderr, "storeadmin: error: %s\n", reason.c_str());
    return kExitRefused;
}

int Refused(const StoreFailure& failure) { return Refused(failure.reason); }

bool StoreReady(PgConnection& connection)
{
    const StoreFailure failure = CheckStoreSchema(connection);
    if (!failure.ok())
        Refused(failure);
    return failure.ok();
}
