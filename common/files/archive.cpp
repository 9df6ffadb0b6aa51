// Writes one read into the next archive slot and keeps one photo per slot.
#include "archive.h"

#include "archive_index.h"
#include "files.h"
#include "gbk.h"
#include "id_check.h"
#include "identity_record.h"
#include "profile_file.h"
#include "settings.h"
#include "systime.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

int NextArchiveSlot(int64_t counter, int maxCount)
{
    const int64_t next = counter + 1;
    return next < 1 || next > maxCount ? 1 : static_cast<int>(next);
}

std::string ArchiveSlotName(int slot)
{
    char name[16];
    std::snprintf(name, sizeof name, "%05d", slot);
    return name;
}

std::string ArchivePhotoFileName(std::string_view idNumber, std::string_view slotName)
{
    if (!IsAcceptedIdNumber(idNumber) || !AllDigits(slotName))
        return std::string();
    return "P" + std::string(idNumber) + "_" + std::string(slotName) + ".bmp";
}

std::string ArchivePhotoPath(std::string_view savePath, std::string_view idNumber, std::string_view slotName)
{
    const std::string name = ArchivePhotoFileName(idNumber, slotName);
    return name.empty() ? name : std::string(savePath) + name;
}

std::string IdNumberFromBaseMessage(const uint8_t* message)
{
    char number[kIdNumberChars * 2 + 1];
    GbkFromUcs2(message + kIdNumberOffset, kIdNumberChars, number, kIdNumberChars * 2);
    return number;
}

void ArchiveLastRead()
{
    const std::string savePath = GetSavePath();
    const auto lastRead = ReadFileBytes(savePath + "basemsg.txt");
    if (!lastRead)
        return;
    uint8_t message[kBaseMessageSize] = {};
    std::copy_n(lastRead->begin(), std::min<size_t>(lastRead->size(), kBaseMessageSize), message);
    const std::string newNumber = IdNumberFromBaseMessage(message);
    const SystemTime now = GetLocalTime();

    // The index is read, changed and replaced under the profile layer's writer lock. The
    // new photo is in place before the index names it, and the replaced read's photo goes
    // only once the index has stopped naming it, so no slot ever points nowhere.
    std::string oldPhoto;
    std::string newPhoto;
    const std::string index = savePath + "persons.txt";
    // The photo is read before the lock is taken, so the lock is held no longer than the
    // index takes to write.
    const auto photo = ReadFileBytes(savePath + "image.bmp");
    ArchiveIndexUpdate update;
    const bool written = UpdateProfileFilePieces(index.c_str(), [&](std::string_view bytes) {
        update = UpdateArchiveIndex(bytes, message, GetMaxCount(), now);
        oldPhoto = ArchivePhotoPath(savePath, update.oldNumber, update.slot);
        newPhoto = ArchivePhotoPath(savePath, newNumber, update.slot);
        if (photo && !newPhoto.empty())
            WriteFileAtomic(newPhoto, *photo);
        return std::optional<FilePieces>(ArchiveIndexPieces(bytes, update));
    });

    if (oldPhoto == newPhoto)
        return;
    // When the index could not be written it still names the old photo; drop the new copy.
    const std::string& unused = written ? oldPhoto : newPhoto;
    if (!unused.empty())
        DeleteFileIfPresent(unused);
}
