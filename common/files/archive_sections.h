// The archive index "persons.txt" read from an open file a piece at a time, section by
// section, under the profile rules (the first section of a name and the first key of a
// name count, names match without regard to case, blanks around names and values are
// trimmed). Each piece is parsed while it is still in the processor's cache, and a
// well-formed "Info" line is found by decoding it rather than by searching it for its end,
// so a walk over 100,000 slots costs little more than reading the file, in little memory.
#pragma once

#include "common/files/archive_scan.h"
#include "common/record/identity_record.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The number whose "%05d" is this section name, or nullopt for any other name: five
// characters at least (sign included), no zero before the digits beyond that width.
std::optional<int64_t> ArchiveSlotNumber(std::string_view name);

// One slot's section as the read met it.
struct ArchiveSection {
    int slot = 0;        // 1 and up
    uint64_t offset = 0; // where its header line starts in the file
    uint64_t length = 0; // up to the next header line or the end of what was read
    ArchiveSlotValues values; // views into the read's buffer, valid during the visit
    // With ArchiveSectionDecode::Info: the 256-byte card text when "Info" reads back whole
    // (length and checksum), else null.
    const uint8_t* message = nullptr;
};

// A section kept beyond the read's buffer.
struct ArchiveSectionCopy {
    bool found = false;
    int slot = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool messageRead = false;
    std::array<uint8_t, kBaseMessageSize> message{};
    std::optional<std::string> info, timeStamp, address, checks;

    // withInfo false leaves the "Info" text out: the card decoded is what readers use.
    void Take(const ArchiveSection& section, bool withInfo = true);
    ArchiveSection View() const; // views into this copy
};

enum class ArchiveSectionDecode { None, Info };

struct ArchiveSectionsRead {
    enum class Outcome { Read, Failed, Stopped };
    Outcome outcome = Outcome::Read;
    std::optional<std::string> summary; // the first "Summary" section, header included
    uint64_t summaryOffset = 0;
    uint64_t end = 0; // the file offset the read reached
};

// Reads the bytes from offset `from` up to `to` (or the end of the file) and hands every
// slot section that is the first of its name within them to visit, in file order.
// progress, when given, hears the bytes read so far after each piece; false from it
// stops the read (Stopped).
ArchiveSectionsRead ReadArchiveSections(int fd, uint64_t from, uint64_t to, ArchiveSectionDecode decode,
                                        const std::function<void(const ArchiveSection&)>& visit,
                                        const std::function<bool(uint64_t)>& progress = {});
