// One slot of a station's archive as the store takes it: the card's text block, the time
// record, the optional latest address and the slot's photo.
#pragma once

#include "store/data/store_reads.h"

#include <optional>
#include <string>

class ArchiveScan;

// nullopt when the slot has no readable "Info" or "TimeStamp". A missing photo file
// gives a read without a photo.
std::optional<StoredRead> ReadArchivedSlot(const ArchiveScan& archive, const std::string& savePath, int slot);
