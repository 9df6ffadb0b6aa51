// What the companions keep of the archive index between operations: per slot, in slot
// order, a few compact columns (where its section lies in the file, whether it holds a
// card, its time and sex, the card checks its read raised, its name, English name and ID
// number, a hash of each of the three texts, indexed at the first lookup that needs it,
// and its card's kind and nationality). A query, a page turn, a lookup or the figures
// work on these alone; only the rows shown are read from the file again, by their places.
#pragma once

#include "common/files/archive_sections.h"
#include "common/record/card_checks.h"
#include "common/record/identity_record.h"
#include "platform/systime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a program keeps of each slot: the viewer what its query compares, the manager only
// a key of the ID number its lookup looks for: a hash of the number's characters as the
// card stores them, taken from the card text without its checksum test, which the lookup
// makes, with the number compared in full, on the slots the key points to.
enum class ArchiveColumnSet { Query, Numbers };

// The key of a number as the Numbers set keeps it, for a number of plain characters (ASCII,
// none of them "?", at most kMaxNumberKeyChars): the characters a card must hold, up to
// its field's end or a zero character, for IdNumberIs to find it. Nothing for any other
// number, which only a walk that decodes every card can look for.
constexpr size_t kMaxNumberKeyChars = 64;
std::optional<uint32_t> NumberKeyOf(std::string_view number);

// The card checks as bits of a byte, one for each kind of check.
uint8_t CardCheckMask(const std::vector<CardCheck>& checks);

// The rows of each hash, ascending within a hash: what a lookup of one text has to compare.
class HashIndex {
public:
    // Rows whose hash is leftOut are not indexed.
    void Build(const std::vector<uint32_t>& hashes, std::optional<uint32_t> leftOut = std::nullopt);
    // The rows of a hash, from the hashes the index was built from.
    std::vector<uint32_t> RowsWith(uint32_t hash, const std::vector<uint32_t>& hashes) const;
    size_t Bytes() const { return (m_start.capacity() + m_rows.capacity()) * sizeof(uint32_t); }

private:
    uint32_t m_mask = 0;
    std::vector<uint32_t> m_start; // bucket b's rows are m_rows[m_start[b] .. m_start[b + 1])
    std::vector<uint32_t> m_rows;
};

class ArchiveColumns {
public:
    explicit ArchiveColumns(ArchiveColumnSet set = ArchiveColumnSet::Query) : m_set(set) {}

    ArchiveColumnSet Set() const { return m_set; }

    // Building: every slot section in file order, then Finish, which puts the rows in slot
    // order and drops the indexes built before. Rows added or replaced later need Finish again.
    void Reserve(size_t rows);
    void Add(const ArchiveSection& section);
    void Finish();
    void Clear();
    // Appends the rows of columns built from a later part of the same file (not finished
    // yet), but for slots these already hold: the first section of a name counts.
    void Absorb(const ArchiveColumns& later);
    // Replaces the row's values with those of its section as read again.
    void Replace(size_t row, const ArchiveSection& section);
    // Whether the row keeps what this section gives.
    bool Holds(size_t row, const ArchiveSection& section) const;
    // Moves the sections after each break's offset by its delta (the sections before them
    // grew or shrank); breaks ascend by offset, each delta counting all before it.
    void Shift(const std::vector<std::pair<uint64_t, int64_t>>& breaks);

    size_t Rows() const { return m_place.size(); }
    int Slot(size_t row) const { return m_place[row].slot; }
    // The row of a slot, or -1 when the archive has no section of that name.
    long RowOfSlot(int slot) const;
    uint64_t Offset(size_t row) const { return m_place[row].offset; }
    uint64_t Length(size_t row) const { return m_place[row].length; }

    // Whether a walk that reads this slot finds no card there (a missing section, an
    // unreadable card text or one that holds no card): the walks end there. Of the
    // Numbers set: whether no ID number could be read there.
    bool IsEmpty(size_t row) const { return m_flags[row] & kEmpty; }
    // Whether the slot was blanked (its read erased or past the days the desk keeps): its
    // section stays without a card text. It holds no card and matches nothing, but the
    // walks go on past it to the reads after it, as they did before it was blanked.
    bool IsBlanked(size_t row) const { return m_flags[row] & kBlanked; }
    bool IsEmptySlot(int slot) const;
    // The first slot from 1 on that a walk finds empty.
    int FirstEmptySlot() const { return m_firstEmpty; }
    // How many rows the counting walk reads: from slot 1 up to maxCount, ending before the
    // first empty slot; they are rows 0 on, slots 1 on.
    size_t CountedRows(int maxCount) const;

    HolderSex Sex(size_t row) const;
    // The time stamp as a number of fourteen digits (TimeKey), or kOddTime when its key
    // is not fourteen digits; Time gives the record in either case (zero when unreadable).
    static constexpr uint64_t kOddTime = UINT64_MAX;
    uint64_t TimeKey(size_t row) const { return m_time[row]; }
    SystemTime Time(size_t row) const;
    // The card checks the read raised (CardCheckMask).
    uint8_t Checks(size_t row) const { return m_checks[row]; }

    // What the figures count a read by: its card's kind character and the nationality the
    // card names (GBK, empty for the kinds that name none). Each row keeps the number of
    // its pair in a table of the pairs the rows hold: few, whatever the number of rows.
    struct CardGroup {
        char kind;
        std::string nationality;
    };
    uint32_t Group(size_t row) const { return m_group[row]; }
    size_t Groups() const { return m_groupKeys.size(); }
    CardGroup GroupAt(uint32_t group) const;

    // The Query set's texts.
    std::string_view Name(size_t row) const { return {m_textBytes.data() + m_texts[row].at, m_texts[row].name}; }
    std::string_view EnglishKey(size_t row) const
    {
        return {m_textBytes.data() + m_texts[row].at + m_texts[row].name, m_texts[row].english};
    }
    std::string_view Number(size_t row) const
    {
        return {m_textBytes.data() + m_texts[row].at + m_texts[row].name + m_texts[row].english, m_texts[row].number};
    }

    // Candidate rows, ascending, each still to be compared in full: for a name (the Chinese
    // name, or the English name key in any case) and a number (Query set), and for a key
    // of NumberKeyOf (Numbers set).
    std::vector<uint32_t> RowsNamed(std::string_view name) const;
    std::vector<uint32_t> RowsNumbered(std::string_view number) const;
    std::vector<uint32_t> RowsWithNumberKey(uint32_t key) const;

    // The memory the columns take, in bytes.
    size_t Bytes() const;

private:
    static constexpr uint8_t kEmpty = 1;
    static constexpr uint8_t kMale = 2;
    static constexpr uint8_t kFemale = 4;
    static constexpr uint8_t kBlanked = 8;

    // Left unset but for what the column set keeps: the texts take some 200 bytes a row.
    struct Values {
        uint8_t flags;
        uint64_t time; // Numbers set: the number's key
        uint8_t checks;
        SystemTime oddTime;
        QueryFields fields;
        uint64_t groupKey;
    };
    Values ValuesOf(const ArchiveSection& section) const;
    void SetValues(size_t row, const Values& values);
    void FindEmpty();
    // The number of a pair's key in the table, added when new; the row before is asked first.
    uint32_t GroupOfKey(uint64_t key, size_t row);
    static const HashIndex& IndexOf(std::optional<HashIndex>& index, const std::vector<uint32_t>& hashes,
                                    std::optional<uint32_t> leftOut);

    struct Place {
        uint64_t offset;
        uint32_t length;
        int32_t slot;
    };
    // A row's three texts lie one after another in m_textBytes.
    struct Texts {
        uint32_t at;
        uint8_t name, english, number;
    };

    ArchiveColumnSet m_set;
    std::vector<Place> m_place;
    std::vector<uint8_t> m_flags;
    std::vector<uint64_t> m_time;
    std::vector<uint8_t> m_checks;
    std::map<uint32_t, SystemTime> m_oddTimes; // by row, for the rare time of another form
    std::vector<Texts> m_texts;
    std::string m_textBytes; // texts replaced later stay here unused
    std::vector<uint32_t> m_nameHash;
    std::vector<uint32_t> m_englishHash; // ASCII letters folded to lower case
    std::vector<uint32_t> m_numberHash;  // Numbers set: the number's key
    std::vector<uint32_t> m_group;       // into m_groupKeys
    // Each pair as one key: the kind character, then the nationality's bytes.
    std::vector<uint64_t> m_groupKeys;
    std::unordered_map<uint64_t, uint32_t> m_groupOfKey;
    // Built at the first lookup after the rows last changed: a program that never looks
    // for a name never pays for that index.
    mutable std::optional<HashIndex> m_nameIndex;
    mutable std::optional<HashIndex> m_englishIndex;
    mutable std::optional<HashIndex> m_numberIndex;
    int m_firstEmpty = 1;
};
