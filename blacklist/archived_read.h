// Finds a listed person's read in the reader station's archive ("persons.txt" in the save
// folder), so the manager can show it as a card.
#pragma once

#include "common/record/identity_record.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct ArchivedRead {
    enum class Status {
        Found,       // record holds the read, its photoPath the slot's archived photo
        NotFound,    // no archive, an empty one, or no read of the number in it
        Unreadable,  // the archive is there but could not be read
        PathTooLong, // the archive's path does not fit in 260 bytes
        Unreachable, // the site's server could not be asked
    };
    Status status = Status::NotFound;
    IdentityRecord record{};
};

// The most recent read whose ID number equals the number byte for byte, among every slot
// the archive holds: after the ring has wrapped, the slots above the counter hold the
// older reads. A slot whose card text cannot be read holds no read. The photo path is the
// slot's photo by the archive's naming rule (archive.h), always inside the save folder.
ArchivedRead FindArchivedRead(std::string_view savePath, const char* number);

// The slot numbers (ascending, above 0, as the archive lists them) in the order of their
// reads, most recent first, for the archive's counter.
std::vector<int> SlotsNewestFirst(std::vector<int> numbers, uint32_t counter);
