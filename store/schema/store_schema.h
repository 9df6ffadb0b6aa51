// The shared store's schema (the SQL files in sql/), its roles and its version. Only the
// administrator's command (storeadmin) creates and upgrades it; the desks, the manager and
// the viewer check the version and refuse a schema they do not know. The version table
// records the schema's version; an upgrade runs its steps, the functions and the grants
// in one transaction, under a lock so that two administrators running it together do not
// both run it.
//
// Every object lives in the schema vossa of the store's database (one store, one
// database). The store's roles are named after the store: <name>_desk, <name>_manager and
// <name>_viewer, so two stores on one server share no role, and a login of one store may
// not even connect to the other's database.
#pragma once

#include "store/pg/pg_connection.h"
#include "store/pg/store_failure.h"

#include <memory>
#include <optional>
#include <string>

// The version the programs of this build write.
constexpr int kStoreSchemaVersion = 4;

// The name a store takes when none is given: its database's. A store made by programs
// older than version 4 is named "vossa" (the roles it had keep their names).
constexpr const char* kLegacyStoreName = "vossa";

// Whether a store name can prefix role names: a lower-case letter, then up to 40 lower-case
// letters, digits and underscores.
bool ValidStoreName(const std::string& name);

// The roles a site's logins are members of; a viewer that is also a member of fullView
// sees whole ID numbers and addresses.
struct StoreRoles {
    std::string desk, manager, viewer, fullView;
};
StoreRoles RolesOfStore(const std::string& storeName);

// Creates the store (when the database has none) or brings it up to kStoreSchemaVersion,
// makes the roles when missing and grants each what it needs. storeName names a new store
// (empty: the database's name); an existing store keeps its name. Needs a login that may
// create roles and tables. On failure, the server's reason.
StoreFailure UpgradeStoreSchema(PgConnection& connection, const std::string& storeName = {});

// The schema version on the server: 0 when the store's tables are not there; nullopt
// (with the server's reason in failure) when it cannot be read.
std::optional<long long> StoreSchemaVersion(PgConnection& connection, StoreFailure& failure);

// The store's name (the prefix of its roles); nullopt with the reason when it cannot be read.
std::optional<std::string> StoreName(PgConnection& connection, StoreFailure& failure);

// What a program finds on the server: the schema of this build, or the problem (none
// there yet, older, newer).
StoreFailure CheckStoreSchema(PgConnection& connection);

// A connection ready for the store's statements: connected, with the schema checked.
struct OpenedStore {
    std::unique_ptr<PgConnection> connection; // null when failure says why
    StoreFailure failure;
};
OpenedStore OpenStore(const std::string& connection, const PgSessionOptions& options = {});

// The channel a change of the blacklist is announced on. A notification only wakes a desk
// to read the history: its payload is never trusted (any login may notify any channel).
constexpr const char* kBlacklistChannel = "vossa_blacklist";
