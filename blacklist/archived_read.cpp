// The archive walk behind the manager's list double-click.
#include "blacklist/archived_read.h"

#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "platform/gbk.h"
#include "common/files/archive_slots.h"
#include "platform/files.h"

#include <algorithm>
#include <string>

namespace {
constexpr size_t kMaxPath = 260; // terminator included
// How many slots ahead the walk asks for the number's bytes: the slots lie some 600
// bytes apart in a file far larger than the processor's caches.
constexpr size_t kLookAhead = 6;
}

std::vector<int> SlotsNewestFirst(std::vector<int> numbers, uint32_t counter)
{
    // Slots from the counter down were written in this round of the ring, those above it
    // in the round before; a counter beyond every slot gives the plain descending order.
    // The numbers come ascending, so each part only needs turning round.
    const auto aboveCounter = std::partition_point(numbers.begin(), numbers.end(),
                                                   [counter](int n) { return static_cast<uint32_t>(n) <= counter; });
    std::reverse(numbers.begin(), aboveCounter);
    std::reverse(aboveCounter, numbers.end());
    return numbers;
}

namespace {

// The found read as the manager shows it: the card decoded, the photo of its slot;
// nothing when the text does not decode (a number matched, so its kind has a layout).
std::optional<ArchivedRead> FoundRead(std::string_view savePath, int slot, const uint8_t* message)
{
    ArchivedRead result;
    if (!DecodeBaseMessage(result.record, message))
        return std::nullopt;
    const std::string photo = ArchivePhotoPath(savePath, result.record.idNumber, ArchiveSlotName(slot));
    CopyGbk(result.record.photoPath, sizeof result.record.photoPath, photo);
    result.status = ArchivedRead::Status::Found;
    return result;
}

// A walk over every slot that decodes each one's number: for a number no key can name.
ArchivedRead WalkForRead(std::string_view savePath, const std::string& index, const char* number)
{
    // One read of the file serves every slot; the archive may hold many thousands, and a
    // damaged counter bounds nothing, so the walk visits only the slots the file has.
    FileContents contents = ReadWholeFile(index);
    if (contents.state == FileContents::State::Failed)
        return {ArchivedRead::Status::Unreadable, {}};
    const ArchiveScan archive(std::move(contents.bytes));
    const std::vector<int> order = SlotsNewestFirst(archive.Slots(), archive.Counter());
    for (size_t i = 0; i < order.size(); ++i) {
        const int slot = order[i];
        if (i + kLookAhead < order.size())
            archive.PrefetchInfoIdNumber(order[i + kLookAhead]);
        uint8_t message[kBaseMessageSize];
        // Only the number is decoded and compared for each slot; the whole card, checksum
        // and all, only for a slot whose number matches.
        if (!archive.PeekInfoIdNumber(slot, message) || !IdNumberIs(message, number) || !archive.ReadInfo(slot, message))
            continue;
        if (std::optional<ArchivedRead> found = FoundRead(savePath, slot, message))
            return *found;
    }
    return {};
}

} // namespace

ArchivedRead FindArchivedRead(std::string_view savePath, const char* number)
{
    return ArchivedReads().Find(savePath, number);
}

ArchivedRead ArchivedReads::Find(std::string_view savePath, const char* number)
{
    ArchivedRead result;
    const std::string index = std::string(savePath) + "persons.txt";
    if (index.size() + 1 > kMaxPath) {
        result.status = ArchivedRead::Status::PathTooLong;
        return result;
    }
    const std::optional<uint32_t> key = NumberKeyOf(number);
    if (!key)
        return WalkForRead(savePath, index, number);
    // The file may be rewritten in place while its slots are read: then once more.
    const ArchiveOperation operation{m_kept};
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_kept.Refresh(index) == KeptArchive::Look::Failed)
            return {ArchivedRead::Status::Unreadable, {}};
        const ArchiveColumns& columns = m_kept.Columns();
        std::vector<int> candidates;
        for (const uint32_t row : columns.RowsWithNumberKey(*key))
            candidates.push_back(columns.Slot(row));
        bool read = true;
        for (const int slot : SlotsNewestFirst(candidates, m_kept.Counter())) {
            const uint32_t row = static_cast<uint32_t>(columns.RowOfSlot(slot));
            std::optional<ArchivedRead> found;
            read = m_kept.ReadRows({&row, 1}, [&](size_t, const ArchiveSection& section) {
                // The whole card, checksum and all, and the number compared in full.
                if (section.message && IdNumberIs(section.message, number))
                    found = FoundRead(savePath, slot, section.message);
            });
            if (!read)
                break;
            if (found)
                return *found;
        }
        if (read)
            return result;
    }
    return result;
}
