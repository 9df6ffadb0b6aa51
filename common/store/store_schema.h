// The shared store's tables, created and upgraded by whichever program connects first.
// A version table records the schema's version; each upgrade step runs once, in one
// transaction, under an advisory lock so that two programs starting together do not
// both run it.
#pragma once

#include <memory>
#include <string>

class PgConnection;

// The version the programs of this build write.
constexpr int kStoreSchemaVersion = 1;

// Brings the schema up to kStoreSchemaVersion. False when that failed, or when the
// server's schema is newer than this build knows (an older program must not write it).
bool EnsureStoreSchema(PgConnection& connection);

// A connection ready for the store's statements: connected, with the schema brought up to
// date; null when either failed.
std::unique_ptr<PgConnection> OpenStore(const std::string& connection);

// The channel a change of the blacklist is announced on.
constexpr const char* kBlacklistChannel = "vossa_blacklist";
