// What the archive's save folder holds per slot, scanned once and kept by the writer.
#include "common/files/archive_photos.h"

#include "common/files/archive.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "common/files/archive_slots.h"

#include <algorithm>
#include <filesystem>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>
#include <mutex>

namespace {

namespace fs = std::filesystem;

// A photo the folder holds: its slot and the number its name carries (18 characters, or
// 15 padded with zeros, or none), 24 bytes each, so that 100,000 of them stay small. Temporary
// files of photos are rare and kept by name.
struct Photo {
    int slot;
    std::array<char, 18> number;
    bool operator<(const Photo& other) const { return std::tie(slot, number) < std::tie(other.slot, other.number); }
    bool operator==(const Photo&) const = default;
};

struct Temporary {
    int slot;
    std::string name;
};

struct Shelf {
    std::string savePath;
    std::vector<Photo> photos; // sorted
    std::vector<Temporary> temporaries;
};

std::mutex g_lock;
Shelf g_shelf;

// The slot a canonical slot name stands for ("%05d" of it), or 0.
int SlotNumber(std::string_view slotName)
{
    int slot = 0;
    for (char c : slotName) {
        if (c < '0' || c > '9' || slot > 100000000)
            return 0;
        slot = slot * 10 + (c - '0');
    }
    return ArchiveSlotName(slot) == slotName ? slot : 0;
}

std::string PhotoName(const Photo& photo)
{
    const std::string_view number(photo.number.data(), strnlen(photo.number.data(), photo.number.size()));
    return ArchivePhotoFileName(number, ArchiveSlotName(photo.slot));
}

// The photo a name "P<number>_<slot>.bmp" stands for, the number 18 or 15 characters long
// or absent ("P_<slot>.bmp").
std::optional<Photo> PhotoOfName(std::string_view name)
{
    const size_t underscore = name.rfind('_');
    if (!name.starts_with("P") || !name.ends_with(".bmp") || (underscore != 19 && underscore != 16 && underscore != 1) ||
        name.size() < underscore + 5)
        return std::nullopt;
    Photo photo{SlotNumber(name.substr(underscore + 1, name.size() - underscore - 5)), {}};
    std::copy_n(name.begin() + 1, underscore - 1, photo.number.begin());
    if (photo.slot == 0 || PhotoName(photo) != name)
        return std::nullopt;
    return photo;
}

// A temporary file of a photo: "." + photo name + ".tmp", as our writes name them, or the
// leftover of an older writer under a random name (only one that passes every check of
// IsOldTemporaryLeftover). A user's ".P..._00001.bmp.backup" is neither.
std::optional<Temporary> TemporaryOfFile(const fs::path& file, std::string_view name, int64_t scanStart)
{
    constexpr std::string_view kFixed = ".tmp";
    constexpr size_t kRandomSuffix = 7; // "." and six characters
    if (!name.starts_with(".") || name.size() < 1 + kRandomSuffix)
        return std::nullopt;
    const bool fixed = name.ends_with(kFixed);
    const std::string_view photoName = name.substr(1, name.size() - 1 - (fixed ? kFixed.size() : kRandomSuffix));
    const auto photo = PhotoOfName(photoName);
    if (!photo || (!fixed && !IsOldTemporaryLeftover(file, photoName, scanStart)))
        return std::nullopt;
    return Temporary{photo->slot, std::string(name)};
}

// The shelf of the save folder, scanned when the folder is new to this process.
Shelf& ShelfOf(const std::string& savePath)
{
    if (g_shelf.savePath == savePath)
        return g_shelf;
    g_shelf = Shelf{savePath, {}, {}};
    const int64_t scanStart = FileClockNowNs();
    std::error_code ec;
    for (fs::directory_iterator it(PathFromGbk(savePath), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = GbkFromUtf8(it->path().filename().string());
        if (const auto photo = PhotoOfName(name))
            g_shelf.photos.push_back(*photo);
        else if (auto temporary = TemporaryOfFile(it->path(), name, scanStart))
            g_shelf.temporaries.push_back(std::move(*temporary));
    }
    std::sort(g_shelf.photos.begin(), g_shelf.photos.end());
    return g_shelf;
}

auto SlotRange(std::vector<Photo>& photos, int slot)
{
    return std::equal_range(photos.begin(), photos.end(), Photo{slot, {}},
                            [](const Photo& a, const Photo& b) { return a.slot < b.slot; });
}

} // namespace

std::vector<std::string> OtherSlotPhotos(const std::string& savePath, std::string_view slotName,
                                         std::string_view keepName)
{
    std::lock_guard guard(g_lock);
    Shelf& shelf = ShelfOf(savePath);
    const int slot = SlotNumber(slotName);
    std::vector<std::string> names;
    const auto [from, to] = SlotRange(shelf.photos, slot);
    for (auto it = from; it != to; ++it)
        if (std::string name = PhotoName(*it); name != keepName)
            names.push_back(std::move(name));
    for (const Temporary& temporary : shelf.temporaries)
        if (temporary.slot == slot)
            names.push_back(temporary.name);
    return names;
}

void RemoveSlotPhotos(const std::string& savePath, const std::vector<std::string>& names)
{
    std::lock_guard guard(g_lock);
    Shelf& shelf = ShelfOf(savePath);
    for (const std::string& name : names) {
        if (!DeleteFileIfPresent(savePath + name))
            continue;
        if (const auto photo = PhotoOfName(name)) {
            const auto at = std::lower_bound(shelf.photos.begin(), shelf.photos.end(), *photo);
            if (at != shelf.photos.end() && *at == *photo)
                shelf.photos.erase(at);
        }
        std::erase_if(shelf.temporaries, [&](const Temporary& temporary) { return temporary.name == name; });
    }
}

void NoteSlotPhoto(const std::string& savePath, std::string_view name)
{
    std::lock_guard guard(g_lock);
    Shelf& shelf = ShelfOf(savePath);
    const auto photo = PhotoOfName(name);
    if (!photo)
        return;
    const auto at = std::lower_bound(shelf.photos.begin(), shelf.photos.end(), *photo);
    if (at == shelf.photos.end() || !(*at == *photo))
        shelf.photos.insert(at, *photo);
}
