// The whole index read in two parts at once.
#include "common/files/archive_columns_read.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Below this a second thread costs more than it saves.
constexpr uint64_t kSplitBytes = 4 << 20;
// Where a header is looked for near the middle.
constexpr size_t kSplitWindow = 64 * 1024;
// A slot's section takes some 570 bytes.
constexpr uint64_t kSectionBytes = 560;

// A line that starts with "[" just after a line end near the middle, or 0 for none: a
// header, where a part can start as a read of the whole file would meet it.
uint64_t SplitPoint(int fd, uint64_t size)
{
    std::string window(kSplitWindow, '\0');
    const uint64_t from = size / 2;
    const ssize_t n = pread(fd, window.data(), window.size(), static_cast<off_t>(from));
    if (n <= 1)
        return 0;
    for (size_t i = 1; i < static_cast<size_t>(n); ++i)
        if (window[i] == '[' && (window[i - 1] == '\n' || window[i - 1] == '\r'))
            return from + i;
    return 0;
}

struct Part {
    ArchiveColumns columns;
    ArchiveSectionsRead read;
    explicit Part(ArchiveColumnSet set) : columns(set) {}
};

ArchiveSectionDecode DecodeFor(ArchiveColumnSet set)
{
    return set == ArchiveColumnSet::Query ? ArchiveSectionDecode::Info : ArchiveSectionDecode::None;
}

void ReadPart(Part& part, int fd, uint64_t from, uint64_t to, uint64_t bytes, ArchiveColumnSet set,
              const std::function<bool(uint64_t)>& progress)
{
    part.columns.Reserve(static_cast<size_t>(bytes / kSectionBytes + 16));
    part.read = ReadArchiveSections(
        fd, from, to, DecodeFor(set), [&part](const ArchiveSection& section) { part.columns.Add(section); }, progress);
}

} // namespace

ArchiveColumnsRead ReadArchiveColumns(int fd, uint64_t size, ArchiveColumnSet set,
                                      const std::function<bool(uint64_t)>& progress)
{
    using Outcome = ArchiveSectionsRead::Outcome;
    const uint64_t split = size >= kSplitBytes && std::thread::hardware_concurrency() >= 2 ? SplitPoint(fd, size) : 0;
    Part first(set);
    Part second(set);
    std::atomic<uint64_t> secondDone{0};
    std::atomic<bool> stop{false};
    std::thread other;
    if (split != 0) {
        other = std::thread([&] {
            ReadPart(second, fd, split, UINT64_MAX, size - split, set, [&](uint64_t done) {
                secondDone = done;
                return !stop.load();
            });
        });
    }
    // Progress is told on the caller's thread only, of both parts.
    const std::function<bool(uint64_t)> told = [&](uint64_t done) {
        const bool going = !stop.load() && (!progress || progress(done + secondDone.load()));
        if (!going)
            stop = true;
        return going;
    };
    ReadPart(first, fd, 0, split != 0 ? split : UINT64_MAX, split != 0 ? split : size, set, told);
    if (other.joinable())
        other.join();

    ArchiveColumnsRead result;
    const bool failed = first.read.outcome == Outcome::Failed || (split != 0 && second.read.outcome == Outcome::Failed);
    const bool stopped = first.read.outcome == Outcome::Stopped || (split != 0 && second.read.outcome == Outcome::Stopped);
    result.outcome = failed ? Outcome::Failed : stopped ? Outcome::Stopped : Outcome::Read;
    if (result.outcome != Outcome::Read)
        return result;
    result.columns = std::move(first.columns);
    result.summary = std::move(first.read.summary);
    result.summaryOffset = first.read.summaryOffset;
    result.end = first.read.end;
    if (split != 0) {
        result.columns.Absorb(second.columns);
        if (!result.summary) {
            result.summary = std::move(second.read.summary);
            result.summaryOffset = second.read.summaryOffset;
        }
        result.end = second.read.end;
    }
    result.columns.Finish();
    return result;
}
