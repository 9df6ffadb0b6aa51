// Following the store's erasures of a person's data: each erasure names a number only by
// a keyed hash, and the desk blanks the slots of that number in its own archive (the slot
// stays in the ring without its card text, time and address; walks pass over it to the
// reads after it), deletes their photos, drops that number's reads and blacklist hits still
// waiting to be sent or kept aside as refused by the server and, when the erasure took the
// blacklist too, its line in the desk's blacklist (unless the store lists the number again
// since). Every other byte of the archive stays. The position reached is kept per store
// and epoch in "store_erasures.txt", so a restored or another store is followed from its
// start again (blanking is idempotent).
#pragma once

#include "store/pg/store_failure.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class HitOutbox;
class PgConnection;
class ReadOutbox;
struct DeskGreeting;

struct ErasureFollowResult {
    StoreFailure failure;
    int erasures = 0;    // erasures applied
    int slotsBlanked = 0;
    int readsDropped = 0; // unsent reads taken out of the outbox, waiting or refused
    int hitsDropped = 0;  // unsent blacklist hits taken out of theirs, waiting or refused
};

ErasureFollowResult FollowErasures(PgConnection& connection, const std::string& stationDir,
                                   const std::string& savePath, const DeskGreeting& greeting, ReadOutbox& outbox,
                                   HitOutbox& hits);

// The keyed hash an erasure names a number (GBK) by: SHA-256 of the key and the number in
// capitals, as lower-case hex.
std::string ErasureHash(std::string_view key, std::string_view number);

// Numbers named by erasures, as their hashes and the key to test a number (GBK) with.
struct ErasedNumbers {
    std::string key;
    std::set<std::string> hashes;
    bool Names(std::string_view number) const { return hashes.contains(ErasureHash(key, number)); }
};

// The numbers the store's erasures took off its blacklist, for a joining desk, which
// must not list them on the server again; nullopt when the server failed.
std::optional<ErasedNumbers> LoadBlacklistErasures(PgConnection& connection);
