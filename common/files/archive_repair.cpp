// Rebuilding the archive index from its readable slots.
#include "common/files/archive_repair.h"

#include "common/files/archive_scan.h"
#include "common/files/archive_slots.h"
#include "common/record/identity_record.h"
#include "platform/large_buffer.h"
#include "platform/profile.h"

#include <cstdio>
#include <optional>
#include <tuple>

namespace {

// The fields run from the largest unit to the smallest, so comparing two tuples orders the times:
// January 31 sorts before February 1 because the month decides first.
auto TimeKey(const SystemTime& t)
{
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

} // namespace

std::string RebuildArchiveIndex(std::string_view damaged)
{
    const ArchiveScan archive{FileBytes(damaged)};
    std::string slots;
    int counter = 0;
    bool counterKept = false;
    std::optional<SystemTime> newest;
    for (const int slot : archive.Slots()) {
        uint8_t message[kBaseMessageSize];
        // A slot without a decodable "Info" is dropped whole, and before the counter is
        // considered, so the counter can't be set to a slot that the new index lacks.
        if (!archive.ReadInfo(slot, message))
            continue;
        slots += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + EncodeProfileStruct(message, kBaseMessageSize) + "\r\n";
        SystemTime time{};
        const bool timed = archive.ReadTimeStamp(slot, time);
        if (timed)
            slots += "TimeStamp=" + EncodeProfileStruct(&time, sizeof time) + "\r\n";
        if (const auto address = archive.Slot(slot)->address)
            slots += "Address=" + std::string(*address) + "\r\n";
        // Slots() lists numbers from 1 up, so a counter that reads as 0 matches none of them.
        counterKept = counterKept || static_cast<uint32_t>(slot) == archive.Counter();
        // The newest by time; among slots without one, the last.
        if (!newest || (timed && TimeKey(time) >= TimeKey(*newest))) {
            // Say slot 1 has no time, slot 2 has one and slot 3 has none: the counter goes to 1,
            // then to 2, and stays there, since an untimed slot no longer counts once a time is
            // known. On equal times the later slot wins.
            counter = slot;
            if (timed)
                newest = time;
        }
    }
    if (counterKept)
        counter = static_cast<int>(archive.Counter());
    return "[Summary]\r\ncounter=" + ArchiveSlotName(counter) + "\r\n" + slots;
}

std::string DamagedIndexName(const SystemTime& time)
{
    char name[64];
    std::snprintf(name, sizeof name, "persons.txt.damaged-%04u%02u%02u-%02u%02u%02u", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    return name;
}
