// Sending again what a restored server lacks.
#include "store/desk/read_gap_fill.h"

#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "store/data/archived_slot.h"
#include "common/record/identity_record.h"
#include "store/pg/pg_connection.h"
#include "store/data/store_reads.h"
#include "common/files/archive_slots.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// A read as the server keys it for a desk: its time record and its number.
using ReadKey = std::pair<std::string, std::string>;

// Ties a slot to the key the server is asked about, so that the full read with its photo is loaded
// only for slots the server lacks.
struct RingRead {
    int slot;
    ReadKey key;
    std::string time; // the server's text of the read time
};

std::vector<RingRead> RingKeys(const ArchiveScan& archive)
{
    std::vector<RingRead> reads;
    // A slot whose card text or time cannot be read is passed over, and so is never sent from
    // here.
    for (const int slot : archive.Slots()) {
        uint8_t message[kBaseMessageSize];
        SystemTime stamp{};
        if (!archive.ReadInfo(slot, message) || !archive.ReadTimeStamp(slot, stamp))
            continue;
        // The key holds the raw bytes of the time record, which must equal the server's stamp byte
        // for byte.
        reads.push_back({slot,
                         {std::string(reinterpret_cast<const char*>(&stamp), sizeof stamp), IdNumberFromBaseMessage(message)},
                         ServerTimeText(stamp)});
    }
    return reads;
}

} // namespace

GapFillResult FillReadGap(PgConnection& connection, const StoreDesk& desk, const std::string& savePath,
                          const std::function<bool()>& stopRequested)
{
    GapFillResult result;
    const ArchiveScan archive = ArchiveScan::Load((savePath + "persons.txt").c_str());
    const std::vector<RingRead> ring = RingKeys(archive);
    if (ring.empty())
        return result;
    // front() needs the check for an empty ring above. The times are compared as text, so
    // ServerTimeText must give texts that sort in time order.
    std::string from = ring.front().time, to = ring.front().time;
    for (const RingRead& read : ring) {
        from = std::min(from, read.time);
        to = std::max(to, read.time);
    }
    const PgResult held = connection.exec("SELECT stamp, id_number FROM vossa.vossa_desk_read_keys($1, $2, $3)",
                                          {PgParam::Text(desk.id), PgParam::Text(from), PgParam::Text(to)});
    if (!held.ok()) {
        result.failure = StatementFailure(held);
        return result;
    }
    std::set<ReadKey> onServer;
    // The stamp is decoded from the server's bytea text to raw bytes, the form RingKeys builds.
    for (int row = 0; row < held.rows(); ++row)
        onServer.insert({PgBytea(held.text(row, 0)), held.text(row, 1)});
    ReadBatch batch;
    // Returns false only when the server is unreachable, which ends the walk; reads stored before
    // that still count as sent.
    const auto send = [&] {
        const StoreBatchResult stored = StoreReads(connection, desk, batch.take());
        result.sent += stored.stored;
        if (stored.unreachable)
            result.failure = stored.failure;
        return !stored.unreachable;
    };
    for (const RingRead& read : ring) {
        // Reads already gathered in the batch are left unsent here; the next comparison with the
        // server finds them lacking again.
        if (stopRequested())
            return result;
        if (onServer.contains(read.key))
            continue;
        if (std::optional<StoredRead> stored = ReadArchivedSlot(archive, savePath, read.slot))
            batch.add(std::move(*stored));
        if (batch.full() && !send())
            return result;
    }
    // Sends the last, partly filled batch. The result of send can be ignored, as nothing follows
    // and a failure is already in result.
    if (!batch.empty())
        send();
    return result;
}
