// The outbox's files and progress.
#include "store/desk/read_outbox.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "common/record/identity_record.h"
#include "platform/private_file.h"
#include "platform/durable_rename.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>

namespace {

// A file of one read, as earlier versions wrote them: the time record, the card text, the
// address's length and the address, and the photo up to the end.
constexpr std::string_view kReadMagic = "VOSSA-READ 1\n";
// A file of a batch: the number of reads, then each read as above with its photo's length
// before the photo. Version 3 has the card checks' words (their length, then the words)
// after the address; files of version 2 are still read, without checks.
constexpr std::string_view kBatchMagic = "VOSSA-READS 3\n";
constexpr std::string_view kBatchMagicWithoutChecks = "VOSSA-READS 2\n";
static_assert(kBatchMagic.size() == kBatchMagicWithoutChecks.size());
constexpr const char* kSuffix = ".read";
constexpr size_t kNumberDigits = 12;
constexpr size_t kFixed = sizeof(SystemTime) + kBaseMessageSize;

void AppendUint32(std::string& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Takes a little-endian 32-bit number off the front; false when too few bytes are left.
bool TakeUint32(std::string_view& bytes, uint32_t& value)
{
    if (bytes.size() < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    bytes.remove_prefix(4);
    return true;
}

// Takes the time record, the card text and the address off the front.
bool TakeReadFront(std::string_view& bytes, StoredRead& read)
{
    uint32_t addressSize = 0;
    if (bytes.size() < kFixed)
        return false;
    read.stamp = bytes.substr(0, sizeof(SystemTime));
    read.baseMessage = bytes.substr(sizeof(SystemTime), kBaseMessageSize);
    bytes.remove_prefix(kFixed);
    if (!TakeUint32(bytes, addressSize) || addressSize > bytes.size())
        return false;
    read.latestAddress = bytes.substr(0, addressSize);
    bytes.remove_prefix(addressSize);
    return true;
}

std::string Hex(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper().toStdString();
}

std::string FormatProgress(const OutboxProgress& progress, long long next)
{
    return "slot=" + std::to_string(progress.slot) + "\r\nstamp=" + Hex(progress.stamp) +
           "\r\nnext=" + std::to_string(next) + "\r\n";
}

// The file is ours and written whole; a damaged one counts as missing, which copies the
// whole ring again (the server drops what it already has).
std::optional<OutboxProgress> LoadProgress(const std::string& path, long long& next)
{
    const auto bytes = ReadFileBytes(path);
    int slot = 0;
    long long number = 0;
    char stamp[40] = {};
    if (!bytes || std::sscanf(bytes->c_str(), "slot=%d\r\nstamp=%39[0-9A-F]\r\nnext=%lld", &slot, stamp, &number) != 3 ||
        slot < 0 || number < 1)
        return std::nullopt;
    next = number;
    return OutboxProgress{slot, QByteArray::fromHex(stamp).toStdString()};
}

std::string OutboxFileName(long long number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%012lld%s", number, kSuffix);
    return name;
}

bool IsOutboxFileName(std::string_view name)
{
    return name.size() == kNumberDigits + std::string_view(kSuffix).size() && name.ends_with(kSuffix) &&
           std::all_of(name.begin(), name.begin() + kNumberDigits, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsRefusedFileName(std::string_view name)
{
    constexpr std::string_view kRefused = ".refused";
    return name.ends_with(kRefused) && IsOutboxFileName(name.substr(0, name.size() - kRefused.size()));
}

// How many reads a file holds, from its first bytes only; a file that is not one of ours
// counts as one (sending finds it out).
int ReadsInFile(const std::filesystem::path& path)
{
    char head[kBatchMagic.size() + 4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, head, sizeof head);
    if (fd >= 0)
        ::close(fd);
    std::string_view bytes(head, got > 0 ? static_cast<size_t>(got) : 0);
    uint32_t count = 0;
    if (!bytes.starts_with(kBatchMagic) && !bytes.starts_with(kBatchMagicWithoutChecks))
        return 1;
    bytes.remove_prefix(kBatchMagic.size());
    return TakeUint32(bytes, count) ? static_cast<int>(count) : 1;
}

// How many reads went from a file and whether the file went with them.
struct FileDrop {
    int reads = 0;
    bool removed = false;
};

// Takes the reads unwanted picks out of one file: it is rewritten whole without them, or
// removed when none is left. A file no one can make out stays as it is (the sending puts
// it aside); nullopt when the file could not be read or written (it is then as it was).
std::optional<FileDrop> DropFromFile(const std::string& path, const std::function<bool(const StoredRead&)>& unwanted)
{
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        return std::nullopt;
    const auto reads = DecodeOutboxReads(*bytes);
    if (!reads)
        return FileDrop{};
    std::vector<StoredRead> kept;
    std::copy_if(reads->begin(), reads->end(), std::back_inserter(kept), [&](const StoredRead& read) { return !unwanted(read); });
    const FileDrop gone{static_cast<int>(reads->size() - kept.size()), kept.empty()};
    if (gone.reads == 0)
        return FileDrop{};
    if (gone.removed ? !DeleteFileIfPresent(path) : !WritePrivateFile(path, EncodeOutboxReads(kept)))
        return std::nullopt;
    return gone;
}

} // namespace

std::string OutboxFolder(const std::string& stationDir) { return stationDir + "/store_outbox/"; }

std::string OutboxProgressPath(const std::string& stationDir) { return stationDir + "/store_progress.txt"; }

std::string EncodeOutboxReads(std::span<const StoredRead> reads)
{
    size_t size = kBatchMagic.size() + 4;
    for (const StoredRead& read : reads)
        size += kFixed + 12 + read.latestAddress.size() + read.checks.size() + read.photo.size();
    std::string bytes;
    bytes.reserve(size);
    bytes += kBatchMagic;
    AppendUint32(bytes, static_cast<uint32_t>(reads.size()));
    for (const StoredRead& read : reads) {
        bytes += read.stamp;
        bytes += read.baseMessage;
        AppendUint32(bytes, static_cast<uint32_t>(read.latestAddress.size()));
        bytes += read.latestAddress;
        AppendUint32(bytes, static_cast<uint32_t>(read.checks.size()));
        bytes += read.checks;
        AppendUint32(bytes, static_cast<uint32_t>(read.photo.size()));
        bytes += read.photo;
    }
    return bytes;
}

std::optional<std::vector<StoredRead>> DecodeOutboxReads(std::string_view bytes)
{
    std::vector<StoredRead> reads(1);
    if (bytes.starts_with(kReadMagic)) {
        bytes.remove_prefix(kReadMagic.size());
        if (!TakeReadFront(bytes, reads.front()))
            return std::nullopt;
        reads.front().photo = bytes;
        return reads;
    }
    uint32_t count = 0;
    const bool withChecks = bytes.starts_with(kBatchMagic);
    if (!withChecks && !bytes.starts_with(kBatchMagicWithoutChecks))
        return std::nullopt;
    bytes.remove_prefix(kBatchMagic.size());
    // Each read takes more than its fixed part, so a count larger than that is damage.
    if (!TakeUint32(bytes, count) || count > bytes.size() / kFixed)
        return std::nullopt;
    reads.resize(count);
    for (StoredRead& read : reads) {
        uint32_t photoSize = 0;
        uint32_t checksSize = 0;
        if (!TakeReadFront(bytes, read))
            return std::nullopt;
        if (withChecks) {
            if (!TakeUint32(bytes, checksSize) || checksSize > bytes.size())
                return std::nullopt;
            read.checks = bytes.substr(0, checksSize);
            bytes.remove_prefix(checksSize);
        }
        if (!TakeUint32(bytes, photoSize) || photoSize > bytes.size())
            return std::nullopt;
        read.photo = bytes.substr(0, photoSize);
        bytes.remove_prefix(photoSize);
    }
    if (!bytes.empty())
        return std::nullopt;
    return reads;
}

ReadOutbox::ReadOutbox(std::string stationDir) : m_stationDir(std::move(stationDir))
{
    m_progress = LoadProgress(OutboxProgressPath(m_stationDir), m_next);
    std::error_code error;
    const std::string folder = OutboxFolder(m_stationDir);
    for (const auto& entry : std::filesystem::directory_iterator(PathFromGbk(folder), error)) {
        // A refused file's number is not given again either: its ".refused" stays.
        const std::string name = entry.path().filename().string();
        if (IsOutboxFileName(name)) {
            std::error_code sizeError;
            const auto bytes = static_cast<long long>(entry.file_size(sizeError));
            m_waiting.push_back({folder + name, ReadsInFile(entry.path()), sizeError ? 0 : bytes});
            m_waitingReads += m_waiting.back().reads;
        }
        if (IsOutboxFileName(name) || IsRefusedFileName(name))
            m_next = std::max(m_next, std::stoll(name.substr(0, kNumberDigits)) + 1);
    }
    std::sort(m_waiting.begin(), m_waiting.end(), [](const File& a, const File& b) { return a.path < b.path; });
}

bool ReadOutbox::Add(std::span<const StoredRead> reads, const OutboxProgress& progress)
{
    if (reads.empty())
        return true;
    const std::string bytes = EncodeOutboxReads(reads);
    const std::string file = OutboxFolder(m_stationDir) + OutboxFileName(m_next);
    if (!MakePrivateFolder(OutboxFolder(m_stationDir)) || !WritePrivateFile(file, bytes))
        return false;
    m_waiting.push_back({file, static_cast<int>(reads.size()), static_cast<long long>(bytes.size())});
    m_waitingReads += static_cast<int>(reads.size());
    ++m_next;
    if (!WritePrivateFile(OutboxProgressPath(m_stationDir), FormatProgress(progress, m_next)))
        return false;
    m_progress = progress;
    return true;
}

void ReadOutbox::Sent()
{
    // A file that cannot be removed is sent again at the next start, and the store keeps
    // one copy of a read however often it arrives.
    DeleteFileIfPresent(m_waiting.front().path);
    m_waitingReads -= m_waiting.front().reads;
    m_waiting.pop_front();
}

std::optional<int> ReadOutbox::Drop(const std::function<bool(const StoredRead&)>& unwanted)
{
    int dropped = 0;
    for (auto file = m_waiting.begin(); file != m_waiting.end();) {
        const std::optional<FileDrop> gone = DropFromFile(file->path, unwanted);
        if (!gone)
            return std::nullopt;
        dropped += gone->reads;
        m_waitingReads -= gone->reads;
        file->reads -= gone->reads;
        file = gone->removed ? m_waiting.erase(file) : std::next(file);
    }
    // The refused files wait for no one, so they are not kept in a list: the folder says
    // (listed whole first, as rewriting and removing change it).
    const std::string folder = OutboxFolder(m_stationDir);
    for (const std::string& name : FileNamesIn(folder)) {
        if (!IsRefusedFileName(name))
            continue;
        const std::optional<FileDrop> gone = DropFromFile(folder + name, unwanted);
        if (!gone)
            return std::nullopt;
        dropped += gone->reads;
    }
    return dropped;
}

void ReadOutbox::Refused(std::span<const StoredRead> refused, bool all)
{
    // A file that cannot be put aside stays in the outbox: it is sent again at the next
    // start and refused again, so nothing is lost either way.
    const std::string& file = m_waiting.front().path;
    if (all)
        DurableRename(PathFromGbk(file), PathFromGbk(file + ".refused"));
    else if (WritePrivateFile(file + ".refused", EncodeOutboxReads(refused)))
        DeleteFileIfPresent(file);
    m_waitingReads -= m_waiting.front().reads;
    m_waiting.pop_front();
}
