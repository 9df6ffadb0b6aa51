// The change one archived read makes to "persons.txt": the next slot is chosen from the
// counter, and counter, "Info" and "TimeStamp" are set by editing just the two sections
// they live in. The new index is the old bytes with those sections put in place, written
// as pieces, so even an index of 100,000 slots is never copied in memory.
#pragma once

#include "platform/files.h"
#include "platform/systime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A section's new text and the bytes of the old index it replaces (none for a section
// that is new and goes at the end).
struct ArchiveSectionEdit {
    std::optional<std::pair<size_t, size_t>> span;
    std::string text;
};

struct ArchiveIndexUpdate {
    std::string slot;         // the slot name written
    std::string previousSlot; // the slot name the counter held before: the one written last
    std::string oldNumber;    // the ID number of the read replaced, empty when its "Info" was unreadable
    std::vector<ArchiveSectionEdit> edits;
};

// The change that writes the 256-byte card text, the time and the checks the read raised
// (kChecksKey, only when there are some or the slot had some) into the slot after the
// counter, following the profile rules (keys replaced in place, new keys after a section's
// last key, new sections appended).
ArchiveIndexUpdate UpdateArchiveIndex(std::string_view bytes, const uint8_t* message, int maxCount,
                                      const SystemTime& time, std::string_view checks = {});

// Whether the index read looks whole rather than the front part of a file another program
// is rewriting in place: empty, or ending at a line end with the slot its counter names
// present (a fragment cut before the counter's slot lacks it).
bool IsWholeArchiveIndex(std::string_view bytes);

// The new index as pieces: views into bytes (the old index) and into the update's texts,
// valid while both live.
FilePieces ArchiveIndexPieces(std::string_view bytes, const ArchiveIndexUpdate& update);
