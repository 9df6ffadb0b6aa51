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
    if (!(in >> store >> epoch >> position) || store != greeting.storeId || epoch != greeting.epoch)
        return 0;
    return position;
}

bool SavePosition(const std::string& stationDir, const DeskGreeting& greeting, long long position)
{
    const std::string text = greeting.storeId + " " + std::to_string(greeting.epoch) + " " + std::to_string(position) + "\n";
    return WriteFileAtomic(StatePath(stationDir), text) && MakeFilePrivate(StatePath(stationDir));
}

std::string NumberOfMessage(std::string_view message)
{
    uint8_t block[kBaseMessageSize] = {};
    std::copy_n(message.begin(), std::min(message.size(), sizeof block), block);
    return IdNumberFromBaseMessage(block);
}

bool DropFromBlacklist(const std::string& stationDir, const std::set<std::string>& hashes, std::string_view key)
{
    const std::string path = StationBlacklistPath(stationDir);
    std::vector<BlacklistChange> deletes;
    for (const BlacklistLine& line : ReadLocalBlacklist(path)) {
        if (hashes.contains(ErasureHash(key, line.number)))
            deletes.push_back({BlacklistChange::Action::Delete, line.number, std::string()});
    }
    return deletes.empty() || ApplyBlacklistChangesToFile(path, deletes);
}

} // namespace

std::string ErasureHash(std::string_view key, std::string_view number)
{
    std::string input(key);
    for (const char c : number)
        input += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string hex;
    char two[3];
    for (const unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

ErasureFollowResult FollowErasures(PgConnection& connection, const std::string& stationDir,
                                   const std::string& savePath, const DeskGreeting& greeting, ReadOutbox& outbox,
                                   HitOutbox& hits)
{
    ErasureFollowResult result;
    const long long position = LoadPosition(stationDir, greeting);
    const PgResult erasures = connection.exec("SELECT seq, number_hash, with_blacklist, erasure_key"
                                              " FROM vossa.vossa_desk_erasures($1::bigint)",
                                              {PgParam::Text(std::to_string(position))});
    if (!erasures.ok()) {
        result.failure = StatementFailure(erasures);
        return result;
    }
    if (erasures.rows() == 0)
        return result;
    const std::string key = PgBytea(erasures.text(0, 3));
    std::set<std::string> hashes;
    std::set<std::string> listed;
    for (int row = 0; row < erasures.rows(); ++row) {
        hashes.insert(erasures.text(row, 1));
        if (erasures.text(row, 2) == "t")
            listed.insert(erasures.text(row, 1));
    }
    const auto blanked = BlankArchiveSlots(savePath, [&](const std::string& number, const SystemTime&) {
        return hashes.contains(ErasureHash(key, number));
    });
    if (!blanked || !DropFromBlacklist(stationDir, listed, key)) {
        result.failure = {StoreProblem::Failed, "the desk's archive or blacklist could not be written for an erasure"};
        return result;
    }
    const auto erasedMessage = [&](std::string_view message) {
        return hashes.contains(ErasureHash(key, NumberOfMessage(message)));
    };
    const std::optional<int> dropped = outbox.Drop([&](const StoredRead& read) { return erasedMessage(read.baseMessage); });
    const std::optional<int> hitsDropped = hits.Drop([&](const BlacklistHit& hit) { return erasedMessage(hit.baseMessage); });
    if (!dropped || !hitsDropped) {
        result.failure = {StoreProblem::Failed, "the desk's outboxes could not be written for an erasure"};
        return result;
    }
    if (!SavePosition(stationDir, greeting, erasures.integer(erasures.rows() - 1, 0))) {
        result.failure = {StoreProblem::Failed, "store_erasures.txt could not be written"};
        return result;
    }
    result.erasures = erasures.rows();
    result.slotsBlanked = static_cast<int>(blanked->size());
    result.readsDropped = *dropped;
    result.hitsDropped = *hitsDropped;
    return result;
}
