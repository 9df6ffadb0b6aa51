// The archive of reads in the save folder: a ring of numbered slots in "persons.txt"
// (counter, the card's text block as "Info", the time as "TimeStamp", the card checks it
// raised as "Checks") and one photo per
// slot named "P" + ID number + "_" + slot + ".bmp". The reader station is the only writer;
// the companions read it with the helpers below.
#pragma once

#include "platform/files.h"
#include "platform/systime.h"

#include <cstdint>
#include <string>
#include <string_view>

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
    FileState indexBefore;
    FileState indexAfter;
};

// Archives the last-read files of the save folder ("basemsg.txt", "image.bmp") as the next
// slot. True once the slot is in the index with its photo; false when nothing was
// archived: "basemsg.txt" missing, the photo or the index not written (a full disk, a
// read-only file), or an index that stayed a fragment (see IsWholeArchiveIndex). The
// archive is then as it was: a slot is never indexed without the photo its number names.
// checks: the words of the card checks the read raised (card_checks.h), kept as the
// slot's "Checks". When archived is given, a success fills it.
bool ArchiveLastRead(ArchiveAddition* archived = nullptr, std::string_view checks = {});

// The slot key of the card checks a read raised.
constexpr const char* kChecksKey = "Checks";

// The slot that follows the counter in a ring of maxCount slots (1 when it would leave
// the ring, and always 1 when maxCount is 0 or less).
int NextArchiveSlot(int64_t counter, int maxCount);

// The section name of a slot: "%05d".
std::string ArchiveSlotName(int slot);

// "P" + number + "_" + slot name + ".bmp" for an accepted ID number (17 digits and a digit,
// X or x; or three capital letters and 12 digits); "P_" + slot name + ".bmp" for any other
// number (empty, too long, or with characters a file name must not hold), so every read
// keeps its photo in the save folder; empty when the slot name is not all digits. No
// other name is ever built from them.
std::string ArchivePhotoFileName(std::string_view idNumber, std::string_view slotName);

// The photo's full path in the save folder (which ends with '/'), or empty as above.
std::string ArchivePhotoPath(std::string_view savePath, std::string_view idNumber, std::string_view slotName);

// The ID number of a 256-byte card text block, where its kind's layout puts it, as GBK;
// empty for a kind no layout has.
std::string IdNumberFromBaseMessage(const uint8_t* message);
