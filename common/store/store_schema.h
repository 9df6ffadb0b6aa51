// The shared store's tables, roles and server-side functions. Only the administrator's
// command (storeadmin) creates and upgrades them; the desks, the manager and the viewer
// check the version and refuse a schema they do not know. A version table records the
// schema's version; each upgrade step runs once, in one transaction, under an advisory
// lock so that two administrators running it together do not both run it.
//
// Version 2 makes the store one a site can trust:
// - vossa_store: the store's identity (made when the schema is created) and its restore
//   epoch, so a desk can tell another database, or a confirmed restore, from its own.
// - vossa_desks: one row per desk identity (a station folder's generated id), the login
//   that owns it, its current label, last contact, waiting reads and clock offset.
// - vossa_reads gains the desk identity (reads are keyed by desk, time record and number),
//   the read time in UTC, a clock flag, and the card kind with the foreign card fields.
// - vossa_blacklist_events: the blacklist's history; vossa_blacklist is the list the
//   history gives, kept by a trigger. The notification's payload is the new position.
// - Roles vossa_desk, vossa_manager and vossa_viewer with exactly the grants each needs;
//   row-level security lets a desk insert reads and blacklist additions only as itself.
//
// Version 3 serves a city's many desks (store_schema_v3.cpp): the reads partitioned by
// month, a count of the reads per day, station and sex kept by the server, an access
// log of the viewer's and the manager's questions, and a retention in days.
#pragma once

#include "pg_connection.h"
#include "store_failure.h"

#include <memory>
#include <optional>
#include <string>

// The version the programs of this build write.
constexpr int kStoreSchemaVersion = 3;

// The roles a site's logins are members of.
constexpr const char* kDeskRole = "vossa_desk";
constexpr const char* kManagerRole = "vossa_manager";
constexpr const char* kViewerRole = "vossa_viewer";

// Creates the roles (when missing), brings the schema up to kStoreSchemaVersion and
// grants each role what it needs. Needs a login that may create roles and tables. On
// failure, the server's reason.
StoreFailure UpgradeStoreSchema(PgConnection& connection);

// The schema version on the server: 0 when the store's tables are not there; nullopt
// (with the server's reason in failure) when it cannot be read.
std::optional<long long> StoreSchemaVersion(PgConnection& connection, StoreFailure& failure);

// What a program finds on the server: the schema of this build, or the problem (none
// there yet, older, newer).
StoreFailure CheckStoreSchema(PgConnection& connection);

// A connection ready for the store's statements: connected, with the schema checked.
struct OpenedStore {
    std::unique_ptr<PgConnection> connection; // null when failure says why
    StoreFailure failure;
};
OpenedStore OpenStore(const std::string& connection, const PgSessionOptions& options = {});

// The channel a change of the blacklist is announced on; the payload is the history's
// new position.
constexpr const char* kBlacklistChannel = "vossa_blacklist";
