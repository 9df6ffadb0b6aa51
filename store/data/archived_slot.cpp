// Reading one archive slot for the store.
#include "store/data/archived_slot.h"

#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "platform/files.h"
#include "common/record/identity_record.h"
#include "common/files/archive_slots.h"

// Builds one StoredRead, beginning with the text block, because the ID number inside it is needed
// to find the photo. The text block and the time are required; a photo that cannot be found or
// read is left empty.
std::optional<StoredRead> ReadArchivedSlot(const ArchiveScan& archive, const std::string& savePath, int slot)
{
    StoredRead read;
    read.baseMessage.assign(kBaseMessageSize, '\0');
    SystemTime stamp{};
    if (!archive.ReadInfo(slot, reinterpret_cast<uint8_t*>(read.baseMessage.data())) || !archive.ReadTimeStamp(slot, stamp))
        return std::nullopt;
    // The time is kept as the raw bytes of SystemTime, not as text.
    read.stamp.assign(reinterpret_cast<const char*>(&stamp), sizeof stamp);
    char address[72] = {};
    archive.ReadAddress(slot, address, sizeof address);
    read.latestAddress = address;
    read.checks = archive.ReadChecks(slot);
    const std::string number = IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
    const std::string photo = ArchivePhotoPath(savePath, number, ArchiveSlotName(slot));
    if (!photo.empty())
        read.photo = ReadFileBytes(photo).value_or(std::string());
    return read;
}

