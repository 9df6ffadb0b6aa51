// The archive walk behind the manager's list double-click.
#include "archived_read.h"

#include "archive.h"
#include "gbk.h"
#include "profile.h"

#include <string>

namespace {
constexpr size_t kMaxPath = 260; // terminator included
}

ArchivedRead FindArchivedRead(std::string_view savePath, const char* number)
{
    ArchivedRead result;
    const std::string index = std::string(savePath) + "persons.txt";
    if (index.size() + 1 > kMaxPath) {
        result.status = ArchivedRead::Status::PathTooLong;
        return result;
    }
    // One parse of the file serves every slot; the archive may hold many thousands.
    const ProfileSnapshot archive = ProfileSnapshot::Load(index.c_str());
    const auto counter = static_cast<int32_t>(archive.GetInt("Summary", "counter", 0));
    for (int slot = 1; slot <= counter; ++slot) {
        const std::string slotName = ArchiveSlotName(slot);
        uint8_t message[kBaseMessageSize] = {};
        archive.GetStruct(slotName.c_str(), "Info", message, kBaseMessageSize);
        // Only the number is converted for each slot; the whole card only for the match.
        if (IdNumberFromBaseMessage(message) != number)
            continue;
        DecodeBaseMessage(result.record, message);
        const std::string photo = ArchivePhotoPath(savePath, result.record.idNumber, slotName);
        CopyGbk(result.record.photoPath, sizeof result.record.photoPath, photo);
        result.status = ArchivedRead::Status::Found;
        return result;
    }
    return result;
}
