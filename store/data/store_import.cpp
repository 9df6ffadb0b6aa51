// The importer's walk over an archive.
#include "store/data/store_import.h"

#include "common/files/archive_scan.h"
#include "store/data/archived_slot.h"
#include "platform/files.h"
#include "store/data/store_reads.h"

// Walks the archive's slots in order, gathers the readable ones into batches and sends a batch
// whenever it is full, with a last one for the rest. A slot that gives no read is skipped and
// appears in no count. The first unreachable server ends the walk with nullopt.
std::optional<ImportCounts> ImportStationReads(PgConnection& connection, const StoreDesk& desk,
                                               const std::string& savePath, StoreFailure& failure,
                                               const std::function<void(size_t sent, size_t all)>& progress)
{
    ImportCounts counts;
    const std::string index = savePath + "persons.txt";
    const ArchiveScan archive = ArchiveScan::Load(index.c_str());
    ReadBatch batch;
    const auto send = [&] {
        // take() empties the batch before the outcome is known; after a failure those reads are
        // still in the archive for the next run.
        const StoreBatchResult stored = StoreReads(connection, desk, batch.take());
        counts.readsStored += stored.stored;
        counts.readsAlreadyThere += stored.alreadyThere;
        counts.readsRefused += static_cast<int>(stored.refused.size());
        if (stored.unreachable)
            failure = stored.failure;
        return !stored.unreachable;
    };
    const std::vector<int> slots = archive.Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (std::optional<StoredRead> read = ReadArchivedSlot(archive, savePath, slots[i]))
            batch.add(std::move(*read));
        if (batch.full()) {
            if (!send())
                return std::nullopt;
            // Reports slots walked, including skipped ones, and not reads stored.
            if (progress)
                progress(i + 1, slots.size());
        }
    }
    if (!batch.empty() && !send())
        return std::nullopt;
    // Also reached when no batch ever filled or the archive is empty, so a listener hears the end.
    if (progress)
        progress(slots.size(), slots.size());
    return counts;
}
