// Copying archived reads into the outbox.
#include "read_outbox.h"

#include "archive.h"
#include "archive_scan.h"
#include "archived_slot.h"
#include "files.h"
#include "gbk.h"
#include "identity_record.h"
#include "private_file.h"
#include "profile.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace {

constexpr std::string_view kMagic = "VOSSA-READ 1\n";
constexpr const char* kSuffix = ".read";

// Where the copying stands: the last slot copied, its time record (to tell whether the
// ring has since overwritten it) and the number of the next outbox file.
struct Progress {
    int slot = 0;
    std::string stamp;
    long long next = 1;
};

std::string Hex(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper().toStdString();
}

std::string FormatProgress(const Progress& progress)
{
    return "slot=" + std::to_string(progress.slot) + "\r\nstamp=" + Hex(progress.stamp) +
           "\r\nnext=" + std::to_string(progress.next) + "\r\n";
}

std::optional<Progress> LoadProgress(const std::string& path)
{
    // The file is ours and written whole; a damaged one counts as missing, which copies
    // the whole ring again (the server drops what it already has).
    Progress progress;
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        return std::nullopt;
    int slot = 0;
    long long next = 0;
    char stamp[40] = {};
    if (std::sscanf(bytes->c_str(), "slot=%d\r\nstamp=%39[0-9A-F]\r\nnext=%lld", &slot, stamp, &next) != 3 ||
        slot < 0 || next < 1)
        return std::nullopt;
    progress.slot = slot;
    progress.next = next;
    progress.stamp = QByteArray::fromHex(stamp).toStdString();
    return progress;
}

std::string SlotStamp(const ArchiveScan& archive, int slot)
{
    SystemTime time{};
    if (!archive.ReadTimeStamp(slot, time))
        return std::string();
    return std::string(reinterpret_cast<const char*>(&time), sizeof time);
}

// The next outbox number after the files already waiting (used when the progress file
// is lost, so that new files never take the place of waiting ones).
long long NextFreeNumber(const std::string& stationDir)
{
    long long next = 1;
    for (const std::string& file : PendingOutboxFiles(stationDir))
        next = std::max(next, std::stoll(std::filesystem::path(file).stem().string()) + 1);
    return next;
}

std::string OutboxFileName(long long number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%012lld%s", number, kSuffix);
    return name;
}

} // namespace

std::string OutboxFolder(const std::string& stationDir) { return stationDir + "/store_outbox/"; }

std::string OutboxProgressPath(const std::string& stationDir) { return stationDir + "/store_progress.txt"; }

std::string EncodeOutboxRead(const StoredRead& read)
{
    std::string bytes(kMagic);
    bytes += read.stamp;
    bytes += read.baseMessage;
    const uint32_t addressSize = static_cast<uint32_t>(read.latestAddress.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((addressSize >> shift) & 0xFF));
    bytes += read.latestAddress;
    bytes += read.photo;
    return bytes;
}

std::optional<StoredRead> DecodeOutboxRead(std::string_view bytes)
{
    constexpr size_t kFixed = sizeof(SystemTime) + kBaseMessageSize + 4;
    if (!bytes.starts_with(kMagic) || bytes.size() < kMagic.size() + kFixed)
        return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    StoredRead read;
    read.stamp = bytes.substr(0, sizeof(SystemTime));
    read.baseMessage = bytes.substr(sizeof(SystemTime), kBaseMessageSize);
    uint32_t addressSize = 0;
    for (int i = 0; i < 4; ++i)
        addressSize |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[kFixed - 4 + i])) << (8 * i);
    bytes.remove_prefix(kFixed);
    if (addressSize > bytes.size())
        return std::nullopt;
    read.latestAddress = bytes.substr(0, addressSize);
    read.photo = bytes.substr(addressSize);
    return read;
}

std::vector<std::string> PendingOutboxFiles(const std::string& stationDir)
{
    std::vector<std::string> files;
    std::error_code error;
    const std::string folder = OutboxFolder(stationDir);
    for (const auto& entry : std::filesystem::directory_iterator(PathFromGbk(folder), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 12 + std::string_view(kSuffix).size() && name.ends_with(kSuffix) &&
            std::all_of(name.begin(), name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
            files.push_back(folder + name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

int CaptureArchivedReads(const std::string& stationDir, const std::string& savePath, int maxCount)
{
    const ArchiveScan archive = ArchiveScan::Load((savePath + "persons.txt").c_str());
    const int counter = static_cast<int>(archive.Counter());
    const int ring = std::max(maxCount, 1);
    const std::string progressPath = OutboxProgressPath(stationDir);
    std::optional<Progress> progress = LoadProgress(progressPath);

    // Normally the walk starts after the last slot copied. Without progress, or when the
    // last slot copied has since been overwritten, the whole ring is copied, oldest first.
    int first;
    if (progress && progress->slot == counter && SlotStamp(archive, counter) == progress->stamp)
        return 0;
    if (progress && progress->slot > 0 && SlotStamp(archive, progress->slot) == progress->stamp)
        first = NextArchiveSlot(progress->slot, ring);
    else if (progress && progress->slot == 0)
        first = 1;
    else
        first = NextArchiveSlot(counter, ring);
    if (counter <= 0)
        return 0;
    if (!progress)
        progress = Progress{0, std::string(), NextFreeNumber(stationDir)};
    if (!MakePrivateFolder(OutboxFolder(stationDir)))
        return -1;

    int copied = 0;
    for (int slot = first, steps = 0; steps < ring; slot = NextArchiveSlot(slot, ring), ++steps) {
        if (const std::optional<StoredRead> read = ReadArchivedSlot(archive, savePath, slot)) {
            const std::string file = OutboxFolder(stationDir) + OutboxFileName(progress->next);
            if (!WritePrivateFile(file, EncodeOutboxRead(*read)))
                return -1;
            const Progress done{slot, read->stamp, progress->next + 1};
            if (!WritePrivateFile(progressPath, FormatProgress(done)))
                return -1;
            *progress = done;
            ++copied;
        }
        if (slot == counter)
            break;
    }
    return copied;
}
