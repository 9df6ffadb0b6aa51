// Writes one read into the next archive slot and keeps one photo per slot.
#include "common/files/archive.h"

#include "common/files/archive_index.h"
#include "common/files/archive_photos.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "common/files/id_check.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "common/record/settings.h"
#include "platform/systime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A card may carry its check character as a lower-case "x"; it names a photo as given.
bool IsPhotoNumber(std::string_view number)
{
    if (number.empty() || number.back() != 'x')
        return IsAcceptedIdNumber(number);
    std::string upper(number);
    upper.back() = 'X';
    return IsAcceptedIdNumber(upper);
}

// Only the temporary files among a slot's files: no index ever names them.
std::vector<std::string> Temporaries(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("."); });
    return names;
}

// The slot written before this write keeps only the photo its "Info" names: a writer
// killed after replacing the index but before removing the replaced photo leaves that
// photo there. Only a slot with more than its one photo is looked up in the index.
void RemoveUnnamedPhotos(const std::string& savePath, const std::string& index, const std::string& slot)
{
    std::vector<std::string> names = OtherSlotPhotos(savePath, slot, "");
    if (names.size() < 2 && Temporaries(names).empty())
        return;
    uint8_t message[kBaseMessageSize];
    const std::string named = GetPrivateProfileStruct(slot.c_str(), "Info", message, sizeof message, index.c_str())
                                  ? ArchivePhotoFileName(IdNumberFromBaseMessage(message), slot)
                                  : std::string();
    std::erase(names, named);
    RemoveSlotPhotos(savePath, names);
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
    if (!AllDigits(slotName))
        return std::string();
    const std::string_view number = IsPhotoNumber(idNumber) ? idNumber : std::string_view();
    return "P" + std::string(number) + "_" + std::string(slotName) + ".bmp";
}

std::string ArchivePhotoPath(std::string_view savePath, std::string_view idNumber, std::string_view slotName)
{
    const std::string name = ArchivePhotoFileName(idNumber, slotName);
    return name.empty() ? name : std::string(savePath) + name;
}

std::string IdNumberFromBaseMessage(const uint8_t* message)
{
    return IdNumberOfMessage(message);
}

bool ArchiveLastRead(ArchiveAddition* archived, std::string_view checks)
{
    const std::string savePath = GetSavePath();
    const auto lastRead = ReadFileBytes(savePath + "basemsg.txt");
    if (!lastRead)
        return false;
    uint8_t message[kBaseMessageSize] = {};
    std::copy_n(lastRead->begin(), std::min<size_t>(lastRead->size(), kBaseMessageSize), message);
    const std::string newNumber = IdNumberFromBaseMessage(message);
    const SystemTime now = GetLocalTime();

    // The index is read, changed and replaced under the profile layer's writer lock. The
    // new photo is in place before the index names it, and the replaced read's photo goes
    // only once the index has stopped naming it, so no slot ever points nowhere.
    std::string oldPhoto;
    std::string newPhoto;
    bool photoStored = false;
    // A copy the index will not name (its write failed, or the index is read again and
    // the slot may change) goes; the old slot's photo under the same name stays.
    const auto dropNewPhoto = [&] {
        if (photoStored && newPhoto != oldPhoto)
            DeleteFileIfPresent(newPhoto);
        photoStored = false;
    };
    const std::string index = savePath + "persons.txt";
    // The photo is read before the lock is taken, so the lock is held no longer than the
    // index takes to write.
    const auto photo = ReadFileBytes(savePath + "image.bmp");
    // The edited sections live here: the pieces written point into them.
    ArchiveIndexUpdate update;
    const auto edit = [&](std::string_view bytes) -> std::optional<FilePieces> {
        dropNewPhoto();
        update = UpdateArchiveIndex(bytes, message, GetMaxCount(), now, checks);
        oldPhoto = ArchivePhotoPath(savePath, update.oldNumber, update.slot);
        newPhoto = ArchivePhotoPath(savePath, newNumber, update.slot);
        RemoveSlotPhotos(savePath, Temporaries(OtherSlotPhotos(savePath, update.slot, "")));
        if (!newPhoto.empty()) {
            if (!photo || !WriteFileAtomic(newPhoto, *photo))
                return std::nullopt;
            photoStored = true;
        }
        return ArchiveIndexPieces(bytes, update);
    };
    const FileState indexBefore = archived ? FileStateOf(index) : FileState{};
    if (!UpdateProfileFilePieces(index.c_str(), edit, IsWholeArchiveIndex)) {
        dropNewPhoto();
        return false;
    }
    const FileState indexAfter = archived ? FileStateOf(index) : FileState{};
    if (oldPhoto != newPhoto && !oldPhoto.empty())
        DeleteFileIfPresent(oldPhoto);
    const std::string newName = newPhoto.empty() ? std::string() : newPhoto.substr(savePath.size());
    NoteSlotPhoto(savePath, newName);
    RemoveSlotPhotos(savePath, OtherSlotPhotos(savePath, update.slot, newName));
    RemoveUnnamedPhotos(savePath, index, update.previousSlot);
    if (archived) {
        *archived = {std::atoi(update.slot.c_str()), now, std::string(reinterpret_cast<const char*>(message), sizeof message),
                     newPhoto.empty() ? std::string() : *photo, std::string(checks), indexBefore, indexAfter};
    }
    return true;
}
