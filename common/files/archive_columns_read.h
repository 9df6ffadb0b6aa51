// The columns of a whole archive index in one read. A large index is read as two parts
// at once, split at a section header near its middle, each part on a core of its own, and
// the parts joined as one read would have made them (the first section of a slot name
// and the first "Summary" count).
#pragma once

#include "common/files/archive_columns.h"
#include "common/files/archive_sections.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct ArchiveColumnsRead {
    ArchiveSectionsRead::Outcome outcome = ArchiveSectionsRead::Outcome::Read;
    ArchiveColumns columns;
    std::optional<std::string> summary; // the first "Summary" section, header included
    uint64_t summaryOffset = 0;
    uint64_t end = 0; // the file offset the read reached
};

// Reads the open file of `size` bytes (as its state said; it is read to its end). progress
// hears the bytes read so far; false from it stops the read (Stopped).
ArchiveColumnsRead ReadArchiveColumns(int fd, uint64_t size, ArchiveColumnSet set,
                                      const std::function<bool(uint64_t)>& progress = {});
