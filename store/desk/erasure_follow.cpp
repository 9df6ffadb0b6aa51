// Applying the store's erasures to the desk's archive, outbox and blacklist.
#include "store/desk/erasure_follow.h"

#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "common/files/archive_blank.h"
#include "common/record/identity_record.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/private_file.h"
#include "store/data/store_blacklist.h"
#include "store/data/store_desk.h"
#include "store/desk/blacklist_follow.h"
#include "store/desk/hit_outbox.h"
#include "store/desk/local_blacklist.h"
#include "store/desk/read_outbox.h"
#include "store/pg/pg_connection.h"

#include <sodium.h>

#include <cstdio>
#include <set>
#include <sstream>

namespace {

// Asks the server for the erasures after the desk's saved position and applies them in turn to the
// archive, the desk's blacklist, the waiting and refused reads, and the waiting and refused hits.
// An erasure carries only a hash, so each number the desk holds is hashed with the erasures' key
// and looked up among theirs. The new position is saved last, after every store has been changed.
// A failure on the way leaves the old position standing, and the next run gets the same erasures
// again.
std::string StatePath(const std::string& stationDir) { return stationDir + "/store_erasures.txt"; }

// "store-id epoch position"; the position is 0 for another store or epoch.
long long LoadPosition(const std::string& stationDir, const DeskGreeting& greeting)
{
    const auto bytes = ReadFileBytes(StatePath(stationDir));
    if (!bytes)
        return 0;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    std::string store;
    long long epoch = 0;
    long long position = 0;
    // A file cut short fails the extraction and counts as no position, like a missing one. With
    // the greeting at epoch 2, a file saying epoch 1 and position 57 gives 0, so the erasures are
    // fetched from the start.
    if (!(in >> store >> epoch >> position) || store != greeting.storeId || epoch != greeting.epoch)
        return 0;
    return position;
}

bool SavePosition(const std::string& stationDir, const DeskGreeting& greeting, long long position)
{
    // LoadPosition splits the fields at blanks, so a store id with a blank in it would never match
    // and the position would read as 0.
    const std::string text = greeting.storeId + " " + std::to_string(greeting.epoch) + " " + std::to_string(position) + "\n";
    return WriteFileAtomic(StatePath(stationDir), text) && MakeFilePrivate(StatePath(stationDir));
}

std::string NumberOfMessage(std::string_view message)
{
    // The block has a fixed size: a shorter message is padded with zeros and a longer one is cut.
    uint8_t block[kBaseMessageSize] = {};
    std::copy_n(message.begin(), std::min(message.size(), sizeof block), block);
    return IdNumberFromBaseMessage(block);
}

// The erasures after a position: the numbers of all of them and of those that took the
// blacklist too, how many and the last one's position.
struct Erasures {
    ErasedNumbers all;
    ErasedNumbers blacklist;
    int count = 0;
    long long last = 0;
};

// nullopt when the server failed.
std::optional<Erasures> LoadErasures(PgConnection& connection, long long after)
{
    const PgResult rows = connection.exec("SELECT seq, number_hash, with_blacklist, erasure_key"
                                          " FROM vossa.vossa_desk_erasures($1::bigint)",
                                          {PgParam::Text(std::to_string(after))});
    if (!rows.ok())
        return std::nullopt;
    Erasures erasures;
    erasures.count = rows.rows();
    for (int row = 0; row < rows.rows(); ++row) {
        // Each row overwrites the one key that all the hashes are tested with, so the rows of one
        // answer must share it. Without rows the sets stay empty and Names matches nothing.
        erasures.all.key = erasures.blacklist.key = PgBytea(rows.text(row, 3));
        // Compared as text with ErasureHash's result, so it must be lower-case hex. A number
        // erased twice is one hash here but two in count.
        erasures.all.hashes.insert(rows.text(row, 1));
        if (rows.text(row, 2) == "t")
            erasures.blacklist.hashes.insert(rows.text(row, 1));
        // The last row's position stands, so the rows must come in rising order of seq.
        erasures.last = rows.integer(row, 0);
    }
    return erasures;
}

// Takes the erased numbers' lines out of the desk's blacklist. A number the store lists
// again since its erasure keeps its line: the history's add of it reaches the desk as
// any other, and may have come already.
StoreFailure DropFromBlacklist(PgConnection& connection, const std::string& stationDir, const ErasedNumbers& erased)
{
    const std::string path = StationBlacklistPath(stationDir);
    std::vector<BlacklistChange> deletes;
    for (const BlacklistLine& line : ReadLocalBlacklist(path)) {
        if (!erased.Names(line.number))
            continue;
        // Only lines the erasures name cost a query. No answer ends the work before the file is
        // touched, since the deletes are only collected here.
        const std::optional<bool> listed = FindServerBlacklistEntry(connection, line.number);
        if (!listed)
            return LastFailure(connection);
        if (!*listed)
            deletes.push_back({BlacklistChange::Action::Delete, line.number, std::string()});
    }
    // An empty list succeeds without opening the file. A number listed twice gives two deletes;
    // the first removes both lines and the second changes nothing.
    if (!ApplyBlacklistChangesToFile(path, deletes))
        return {StoreProblem::Failed, "the desk's blacklist could not be written for an erasure"};
    return {};
}

} // namespace

std::string ErasureHash(std::string_view key, std::string_view number)
{
    std::string input(key);
    // Only a to z are raised, so a number ending in x and the same one ending in X give one hash.
    for (const char c : number)
        input += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string hex;
    // Two hex digits and the closing zero: byte 10 becomes "0a", and the whole digest 64
    // characters.
    char two[3];
    for (const unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

std::optional<ErasedNumbers> LoadBlacklistErasures(PgConnection& connection)
{
    // Starts at 0 whatever position the desk has saved, as the caller needs all the numbers and
    // not just the new ones.
    std::optional<Erasures> erasures = LoadErasures(connection, 0);
    return erasures ? std::optional(std::move(erasures->blacklist)) : std::nullopt;
}

ErasureFollowResult FollowErasures(PgConnection& connection, const std::string& stationDir,
                                   const std::string& savePath, const DeskGreeting& greeting, ReadOutbox& outbox,
                                   HitOutbox& hits)
{
    ErasureFollowResult result;
    const std::optional<Erasures> erasures = LoadErasures(connection, LoadPosition(stationDir, greeting));
    if (!erasures) {
        result.failure = LastFailure(connection);
        return result;
    }
    if (erasures->count == 0)
        return result;
    const ErasedNumbers& erased = erasures->all;
    const auto blanked = BlankArchiveSlots(
        savePath, [&](const std::string& number, const SystemTime&) { return erased.Names(number); });
    if (!blanked) {
        result.failure = {StoreProblem::Failed, "the desk's archive could not be written for an erasure"};
        return result;
    }
    // Gets only the numbers whose erasure took the blacklist too; the other steps use all of them.
    if (result.failure = DropFromBlacklist(connection, stationDir, erasures->blacklist); !result.failure.ok())
        return result;
    const std::optional<int> dropped =
        outbox.Drop([&](const StoredRead& read) { return erased.Names(NumberOfMessage(read.baseMessage)); });
    const std::optional<int> hitsDropped =
        hits.Drop([&](const BlacklistHit& hit) { return erased.Names(NumberOfMessage(hit.baseMessage)); });
    // Both outboxes have been gone through by now, even if the first failed; either failure keeps
    // the position from being saved.
    if (!dropped || !hitsDropped) {
        result.failure = {StoreProblem::Failed, "the desk's outboxes could not be written for an erasure"};
        return result;
    }
    // From position 40, erasures 41 to 43 save 43, and the next run asks for those after 43.
    // Saving earlier would lose the rest of the work if a later step failed.
    if (!SavePosition(stationDir, greeting, erasures->last)) {
        result.failure = {StoreProblem::Failed, "store_erasures.txt could not be written"};
        return result;
    }
    // Filled in only on full success: after a failure the counts stay 0 even if slots were already
    // blanked.
    result.erasures = erasures->count;
    result.slotsBlanked = static_cast<int>(blanked->size());
    result.readsDropped = *dropped;
    result.hitsDropped = *hitsDropped;
    return result;
}
