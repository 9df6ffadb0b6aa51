// Writes one read into the next archive slot and keeps one photo per slot.
#include "archive.h"

#include "files.h"
#include "gbk.h"
#include "id_check.h"
#include "identity_record.h"
#include "profile.h"
#include "settings.h"
#include "systime.h"

#include <algorithm>
#include <cstdio>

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

    const std::string index = savePath + "persons.txt";
    const ProfileSnapshot archive = ProfileSnapshot::Load(index.c_str());
    const auto counter = static_cast<int32_t>(archive.GetInt("Summary", "counter", 0));
    const std::string slot = ArchiveSlotName(NextArchiveSlot(counter, GetMaxCount()));

    // The photo of the read being replaced; a damaged "Info" names none.
    std::string oldPhoto;
    uint8_t oldMessage[kBaseMessageSize] = {};
    if (archive.GetStruct(slot.c_str(), "Info", oldMessage, kBaseMessageSize))
        oldPhoto = ArchivePhotoPath(savePath, IdNumberFromBaseMessage(oldMessage), slot);
    const std::string newPhoto = ArchivePhotoPath(savePath, IdNumberFromBaseMessage(message), slot);

    // The new photo is in place before the index names it, and the old one goes only after
    // the index has stopped naming it, so a reader never finds a slot pointing nowhere.
    if (!newPhoto.empty())
        CopyFileReplace(savePath + "image.bmp", newPhoto);

    const SystemTime now = GetLocalTime();
    const bool written = WritePrivateProfileBatch(
        index.c_str(), {{"Summary", "counter", slot},
                        {slot, "Info", EncodeProfileStruct(message, kBaseMessageSize)},
                        {slot, "TimeStamp", EncodeProfileStruct(&now, sizeof now)}});

    if (oldPhoto == newPhoto)
        return;
    // When the index could not be written it still names the old photo; drop the new copy.
    const std::string& unused = written ? oldPhoto : newPhoto;
    if (!unused.empty())
        DeleteFileIfPresent(unused);
}
