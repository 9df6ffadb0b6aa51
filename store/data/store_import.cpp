// The importer's walk over an archive.
#include "store/data/store_import.h"

#include "common/files/archive_scan.h"
#include "store/data/archived_slot.h"
#include "platform/files.h"
#include "store/data/store_reads.h"

std::optional<ImportCounts> ImportStationReads(PgConnection& connection, const StoreDesk& desk,
                                               const std::string& savePath, StoreFailure& failure)
{
    ImportCounts counts;
    const std::string index = savePath + "persons.txt";
    const ArchiveScan archive = ArchiveScan::Load(index.c_str());
    ReadBatch batch;
    const auto send = [&] {
        const StoreBatchResult stored = StoreReads(connection, desk, batch.take());
        counts.readsStored += stored.stored;
        counts.readsAlreadyThere += stored.alreadyThere;
        counts.readsRefused += static_cast<int>(stored.refused.size());
        if (stored.unreachable)
            failure = stored.failure;
        return !stored.unreachable;
    };
    for (const int slot : archive.Slots()) {
        if (std::optional<StoredRead> read = ReadArchivedSlot(archive, savePath, slot))
            batch.add(std::move(*read));
        if (batch.full() && !send())
            return std::nullopt;
    }
    if (!batch.empty() && !send())
        return std::nullopt;
    return counts;
}
