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
#include "common/files/archive_repair.h"
#include "common/files/archive_slots.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How long the index has stood as it is without being whole; any change starts it afresh.
class IndexDamage {
public:
    // Whether bytes (an index that is not whole) have stood unchanged for time.
    bool StoodFor(std::string_view bytes, std::chrono::milliseconds time)
    {
        const size_t print = std::hash<std::string_view>{}(bytes);
        const auto now = std::chrono::steady_clock::now();
        if (!m_since || print != m_print || bytes.size() != m_size) {
            m_since = now;
            m_print = print;
            m_size = bytes.size();
        }
        return now - *m_since >= time;
    }

private:
    std::optional<std::chrono::steady_clock::time_point> m_since;
    size_t m_print = 0;
    size_t m_size = 0;
};

// Keeps the damaged index under its dated name beside the file itself (beside a link's
// target): a second name for the same file, so its bytes, owner and mode stay as they were
// and nothing is copied. Returns that path, or empty when no such name could be made; the
// index is then not rebuilt, and the write fails as for any index that is not whole.
std::string KeepDamagedIndex(const std::string& index, const SystemTime& now)
{
    const fs::path target = PathFromGbk(WriteTargetPath(index));
    const fs::path first = target.parent_path() / DamagedIndexName(now);
    for (int n = 1; n < 100; ++n) {
        const fs::path kept = n == 1 ? first : fs::path(first.string() + "-" + std::to_string(n));
        if (linkat(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return GbkFromUtf8(kept.string());
        if (errno != EEXIST)
            break;
    }
    return std::string();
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

ArchiveResult ArchiveLastRead(const ArchivePlace& place, ArchiveAddition* archived, std::string_view checks)
{
    const std::string& savePath = place.savePath;
    const auto lastRead = ReadFileBytes(savePath + "basemsg.txt");
    if (!lastRead)
        return {};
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
    // the slot may change) goes; the old slot's photo under the same name stays. One that
    // cannot be removed is removed by the next write of its slot, which keeps only the
    // photo the index names.
    const auto dropNewPhoto = [&] {
        if (photoStored && newPhoto != oldPhoto)
            DeleteFileIfPresent(newPhoto);
        photoStored = false;
    };
    const std::string index = savePath + "persons.txt";
    // The photo is read before the lock is taken, so the lock is held no longer than the
    // index takes to write.
    const auto photo = ReadFileBytes(savePath + "image.bmp");
    // An index that is not whole is read again while another program may be writing it;
    // once it has stood so, unchanged, for the repair time, it is taken as it is and rebuilt.
    IndexDamage damage;
    bool waitingForWhole = false;
    const auto isWhole = [&](std::string_view bytes) {
        waitingForWhole = !IsWholeArchiveIndex(bytes) && !damage.StoodFor(bytes, place.repairAfter);
        return !waitingForWhole;
    };
    ArchiveResult result;
    // The edited sections, and a rebuilt index, live here: the pieces written point into them.
    ArchiveIndexUpdate update;
    std::string rebuilt;
    const auto edit = [&](std::string_view bytes) -> std::optional<FilePieces> {
        dropNewPhoto();
        result.damagedIndexKept.clear();
        if (!IsWholeArchiveIndex(bytes)) {
            result.damagedIndexKept = KeepDamagedIndex(index, now);
            if (result.damagedIndexKept.empty())
                return std::nullopt;
            rebuilt = RebuildArchiveIndex(bytes);
            bytes = rebuilt;
        }
        update = UpdateArchiveIndex(bytes, message, place.maxCount, now, checks);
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
    // Each update reads the index again for a while; one that another program keeps
    // changing without making it whole is given up in the end, as a failed write.
    const auto giveUp = std::chrono::steady_clock::now() + 4 * place.repairAfter;
    bool written = false;
    do {
        written = UpdateProfileFilePieces(index.c_str(), edit, isWhole);
    } while (!written && waitingForWhole && std::chrono::steady_clock::now() < giveUp);
    if (!written) {
        dropNewPhoto();
        return {};
    }
    result.archived = true;
    const FileState indexAfter = archived ? FileStateOf(index) : FileState{};
    // A replaced photo that cannot be removed goes at the next write of its slot.
    if (oldPhoto != newPhoto && !oldPhoto.empty())
        DeleteFileIfPresent(oldPhoto);
    const std::string newName = newPhoto.empty() ? std::string() : newPhoto.substr(savePath.size());
    NoteSlotPhoto(savePath, newName);
    RemoveSlotPhotos(savePath, OtherSlotPhotos(savePath, update.slot, newName));
    RemoveUnnamedPhotos(savePath, index, update.previousSlot);
    if (archived) {
        // A rebuilt index changed more than this slot: a follower must read it again.
        const std::optional<FileState> before =
            result.damagedIndexKept.empty() ? std::optional(indexBefore) : std::nullopt;
        *archived = {std::atoi(update.slot.c_str()), now, std::string(reinterpret_cast<const char*>(message), sizeof message),
                     newPhoto.empty() ? std::string() : *photo, std::string(checks), before, indexAfter};
    }
    return result;
}
