// The importer's walk over an archive.
#include "store_import.h"

#include "archive_scan.h"
#include "archived_slot.h"
#include "files.h"
#include "store_reads.h"

std::optional<ImportCounts> ImportStationReads(PgConnection& connection, const StoreDesk& desk,
                                               const std::string& savePath, StoreFailure& failure)
{
    ImportCounts counts;
    const std::string index = savePath + "persons.txt";
    const ArchiveScan archive = ArchiveScan::Load(index.c_str());
    for (const int slot : archive.Slots()) {
        const std::optional<StoredRead> read = ReadArchivedSlot(archive, savePath, slot);
        if (!read)
            continue;
        switch (StoreRead(connection, desk, *read, &failure)) {
        case StoreReadResult::Stored:
            ++counts.readsStored;
            break;
        case StoreReadResult::AlreadyThere:
            ++counts.readsAlreadyThere;
            break;
        case StoreReadResult::Refused:
            ++counts.readsRefused;
            break;
        case StoreReadResult::Unreachable:
            return std::nullopt;
        }
    }
    return counts;
}
