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

ArchivedRead FindArchivedRead(std::string_view savePath, const char* number)
{
    ArchivedRead result;
    const std::string index = std::string(savePath) + "persons.txt";
    if (index.size() + 1 > kMaxPath) {
        result.status = ArchivedRead::Status::PathTooLong;
        return result;
    }
    // One read of the file serves every slot; the archive may hold many thousands, and a
    // damaged counter bounds nothing, so the walk visits only the slots the file has.
    FileContents contents = ReadWholeFile(index);
    if (contents.state == FileContents::State::Failed) {
        result.status = ArchivedRead::Status::Unreadable;
        return result;
    }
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
        // A number matched, so its kind has a layout and the text decodes.
        if (!DecodeBaseMessage(result.record, message))
            continue;
        const std::string slotName = ArchiveSlotName(slot);
        const std::string photo = ArchivePhotoPath(savePath, result.record.idNumber, slotName);
        CopyGbk(result.record.photoPath, sizeof result.record.photoPath, photo);
        result.status = ArchivedRead::Status::Found;
        return result;
    }
    return result;
}
