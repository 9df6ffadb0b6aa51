// One read of the archive index "persons.txt", laid out by slot: where the first section
// of each slot name keeps its "Info", "TimeStamp", "Address" and "Checks" values. The layout comes
// from one pass over the file's bytes under the profile rules (the first section of a
// name and the first key of a name count, names match without regard to case, blanks
// around names and values are trimmed), so a walk over 100,000 slots costs little more
// than reading the file. Nothing is kept between reads: each walk loads the file afresh.
#pragma once

#include "platform/large_buffer.h"
#include "platform/systime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values of one slot's section, trimmed but with their quotes still on; nullopt
// where the section has no such key.
struct ArchiveSlotValues {
    std::optional<std::string_view> info;
    std::optional<std::string_view> timeStamp;
    std::optional<std::string_view> address;
    std::optional<std::string_view> checks;
};

class ArchiveScan {
public:
    // Reads the file; a missing or unreadable file gives an archive without slots.
    static ArchiveScan Load(const char* gbkPath);
    // The layout of bytes already read.
    explicit ArchiveScan(FileBytes bytes);

    ArchiveScan(ArchiveScan&&) = default;
    ArchiveScan& operator=(ArchiveScan&&) = default;

    // "counter" of "Summary" read as an integer (0 when missing), as the profile functions read it.
    uint32_t Counter() const;

    // The numbers above 0 that have a section, ascending: every slot a walk can find.
    std::vector<int> Slots() const;

    // The section named "%05d" of n, or null when there is none.
    const ArchiveSlotValues* Slot(int n) const;

    // The slot's "Info" card text (256 bytes) and "TimeStamp"; false (buffer untouched)
    // when the slot, the key or a readable value is missing.
    bool ReadInfo(int n, uint8_t* message) const;
    // Only the ID number's bytes of the slot's "Info" into their place in message, without
    // the checksum test: a quick look before ReadInfo. False when they cannot be read.
    bool PeekInfoIdNumber(int n, uint8_t* message) const;
    // Starts bringing those bytes in from memory, for a walk that peeks there soon.
    void PrefetchInfoIdNumber(int n) const;
    bool ReadTimeStamp(int n, SystemTime& time) const;
    // The bytes the layout points into.
    std::string_view Bytes() const { return {m_bytes.data(), m_bytes.size()}; }
    // The slot's "Address" into buffer (size bytes), "" when missing.
    void ReadAddress(int n, char* buffer, uint32_t size) const;
    // The slot's "Checks": the words of the card checks its read raised, "" when missing.
    std::string ReadChecks(int n) const;

private:
    void Scan();
    void Add(int64_t slot, uint32_t index);

    FileBytes m_bytes;
    std::string_view m_summary;                 // the first "Summary" section, header included
    // The first section of each slot name, in file order.
    std::vector<ArchiveSlotValues, LargeBlockAllocator<ArchiveSlotValues>> m_sections;
    std::vector<uint32_t> m_bySlot;             // slot n -> 1 + index into m_sections, 0 for none
    std::map<int64_t, uint32_t> m_otherSlots;   // slots outside 1 .. m_bySlot's reach
};
