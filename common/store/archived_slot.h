// One slot of a station's archive as the store takes it: the card's text block, the time
// record, the optional latest address and the slot's photo.
#pragma once

#include "store_reads.h"

#include <optional>
#include <string>

class ProfileSnapshot;

// nullopt when the slot has no readable "Info" or "TimeStamp". A missing photo file
// gives a read without a photo.
std::optional<StoredRead> ReadArchivedSlot(const ProfileSnapshot& archive, const std::string& savePath,
                                           const std::string& slotName);
