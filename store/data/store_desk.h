// A desk as the store knows it: the station folder's generated identity (kept in the
// folder's "store_desk.txt", owner-only, made on first use) and its label (the [Store]
// "Station" name, which may change freely), and the greeting a desk sends on every
// connection before anything else.
#pragma once

#include "store/pg/store_failure.h"

#include <optional>
#include <string>

class PgConnection;

struct StoreDesk {
    std::string id;    // lower-case hexadecimal with dashes (a UUID)
    std::string label; // UTF-8
};

// The folder's desk identity (GBK folder path), made and kept on first use; nullopt when
// the file can be neither read nor written.
std::optional<std::string> LoadDeskIdentity(const std::string& stationDir);

// What the server answers a desk's greeting with.
struct DeskGreeting {
    long long clockOffsetMs = 0; // the desk's clock minus the server's
    std::string storeId;         // the store's identity
    long long epoch = 0;         // raised when an administrator confirms a restore
    long long historyPosition = 0; // the blacklist history's last position
};

// Registers the desk for the connection's login (or finds it registered), records its
// label, its waiting reads and its clock. On failure, why (a desk identity that belongs
// to another login is a permission problem).
std::optional<DeskGreeting> GreetStore(PgConnection& connection, const StoreDesk& desk, int waitingReads,
                                       StoreFailure& failure);

// How often a desk greets the server while connected; nothing that follows the store asks
// the server more often than this unless it was notified.
constexpr int kGreetingPeriodMs = 30000;

// A clock offset the operator must be told of (more than five minutes either way).
constexpr long long kClockSkewLimitMs = 5 * 60 * 1000;
