// The change one archived read makes to "persons.txt": the next slot is chosen from the
// counter, and counter, "Info" and "TimeStamp" are set in a single pass over the file's
// bytes, so even an index of 100,000 slots is updated quickly and in one replacement.
#pragma once

#include "systime.h"

#include <cstdint>
#include <string>
#include <string_view>

struct ArchiveIndexUpdate {
    std::string slot;      // the slot name written
    std::string oldNumber; // the ID number of the read replaced, empty when its "Info" was unreadable
    std::string bytes;     // the whole new index
};

// The index with the 256-byte card text and the time written into the slot after the
// counter, following the profile rules (keys replaced in place, new keys after a section's
// last key, new sections appended).
ArchiveIndexUpdate UpdateArchiveIndex(std::string_view bytes, const uint8_t* message, int maxCount,
                                      const SystemTime& time);
