// The archive of reads in the save folder: a ring of numbered slots in "persons.txt"
// (counter, the card's text block as "Info", the time as "TimeStamp", the card checks it
// raised as "Checks") and one photo per slot named "P" + ID number + "_" + slot + ".bmp"
// (archive_slots.h names them). The reader station is the only writer; the companions
// read it with the helpers beside this one.
#pragma once

#include "common/files/archive_slots.h"
#include "platform/files.h"
#include "platform/systime.h"

#include <chrono>
#include <optional>
#include <string>

// An index that is not whole (see IsWholeArchiveIndex) and stays so, unchanged, this long is
// taken as damaged and repaired; another program rewriting it in place makes it whole well
// within this time.
constexpr std::chrono::milliseconds kArchiveRepairAfter{3000};

// Where the archive is and how large its ring is.
struct ArchivePlace {
    std::string savePath; // the save folder, ending with '/'
    int maxCount = 0;     // slots in the ring
    std::chrono::milliseconds repairAfter = kArchiveRepairAfter;
};

// What one archiving stored, for a follower of the archive in the same process (the
// station's store thread), which then need not read the whole index again to find it: the
// slot, its time record, the card text and photo as archived, and the index file's state
// just before and just after the write (a follower that knows the state before knows
// nothing else changed in between).
struct ArchiveAddition {
    int slot = 0;
    SystemTime stamp{};
    std::string message; // the 256-byte card text
    std::string photo;   // the photo file's bytes; empty when no photo was stored
    std::string checks;  // the card checks the read raised, as the slot's "Checks" words
    std::optional<FileState> indexBefore; // none when a damaged index was rebuilt
    FileState indexAfter;
};

struct ArchiveResult {
    bool archived = false;
    // Not empty when a damaged index was rebuilt on the way: the name (in the save folder)
    // the damaged file is kept under.
    std::string damagedIndexKept;
};

// Archives the last-read files of the save folder ("basemsg.txt", "image.bmp") as the next
// slot. Archived once the slot is in the index with its photo; not when nothing was
// archived: "basemsg.txt" missing, the photo or the index not written (a full disk, a
// read-only file), or an index that another program kept changing without making it whole.
// The archive is then as it was: a slot is never indexed without the photo its number names.
// An index that stays not whole for place.repairAfter is rebuilt (archive_repair.h) first,
// its damaged bytes kept beside it. checks: the words of the card checks the read raised
// (card_checks.h), kept as the slot's "Checks". When archived is given, a success fills it.
ArchiveResult ArchiveLastRead(const ArchivePlace& place, ArchiveAddition* archived = nullptr,
                              std::string_view checks = {});

// The slot key of the card checks a read raised.
constexpr const char* kChecksKey = "Checks";
