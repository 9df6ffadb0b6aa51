// Reading one archive slot for the store.
#include "archived_slot.h"

#include "archive.h"
#include "files.h"
#include "identity_record.h"
#include "profile.h"

std::optional<StoredRead> ReadArchivedSlot(const ProfileSnapshot& archive, const std::string& savePath,
                                           const std::string& slotName)
{
    StoredRead read;
    read.baseMessage.assign(kBaseMessageSize, '\0');
    read.stamp.assign(sizeof(SystemTime), '\0');
    if (!archive.GetStruct(slotName.c_str(), "Info", read.baseMessage.data(), kBaseMessageSize) ||
        !archive.GetStruct(slotName.c_str(), "TimeStamp", read.stamp.data(), sizeof(SystemTime)))
        return std::nullopt;
    char address[72] = {};
    archive.GetString(slotName.c_str(), "Address", "", address, sizeof address);
    read.latestAddress = address;
    const std::string number = IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
    const std::string photo = ArchivePhotoPath(savePath, number, slotName);
    if (!photo.empty())
        read.photo = ReadFileBytes(photo).value_or(std::string());
    return read;
}

