// The kept columns of the archive's slots and their indexes.
#include "common/files/archive_columns.h"

#include "common/record/card_layout.h"
#include "platform/profile_lines.h"
#include "platform/profile_values.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <unordered_set>

namespace {

// The bytes of a word with A to Z turned to lower case: a byte gains 0x20 when it lies
// above 0x40 and below 0x5B.
uint64_t FoldWord(uint64_t word)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t aboveA = ((word | kHigh) - 0x4141414141414141ull) & ~word & kHigh;
    const uint64_t aboveZ = ((word | kHigh) - 0x5B5B5B5B5B5B5B5Bull) & ~word & kHigh;
    return word | (aboveA & ~aboveZ) >> 2;
}

// A hash of a short text, eight bytes at a step; with fold ASCII letters count as lower case.
uint32_t HashOf(std::string_view text, bool fold)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    for (size_t at = 0; at < text.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, std::min<size_t>(8, text.size() - at));
        if (fold)
            word = FoldWord(word);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

SystemTime TimeOfKeyNumber(uint64_t key)
{
    SystemTime time{};
    time.wSecond = static_cast<uint16_t>(key % 100);
    time.wMinute = static_cast<uint16_t>(key / 100 % 100);
    time.wHour = static_cast<uint16_t>(key / 10000 % 100);
    time.wDay = static_cast<uint16_t>(key / 1000000 % 100);
    time.wMonth = static_cast<uint16_t>(key / 100000000 % 100);
    time.wYear = static_cast<uint16_t>(key / 10000000000);
    return time;
}

uint32_t HashOfUnits(const uint8_t* units, size_t chars)
{
    return HashOf(std::string_view(reinterpret_cast<const char*>(units), 2 * chars), false);
}

// The key of the ID number of an "Info" value, without the checksum test: the kind
// character first, which says where the number lies. Nothing when those bytes cannot be read.
std::optional<uint32_t> PeekNumberKey(std::string_view info)
{
    info = StripProfileQuotes(info);
    uint8_t message[kBaseMessageSize];
    if (!DecodeProfileStructPart(info, kBaseMessageSize, kCardKindOffset, message + kCardKindOffset, 2))
        return std::nullopt;
    const CardLayout* layout = LayoutOfMessage(message);
    const FieldSpan span = layout ? (*layout)[CardField::IdNumber] : FieldSpan{};
    uint8_t* units = message + span.offset;
    if (!span.present() || !DecodeProfileStructPart(info, kBaseMessageSize, static_cast<uint32_t>(span.offset), units,
                                                    static_cast<uint32_t>(span.length)))
        return std::nullopt;
    size_t chars = 0;
    while (chars < static_cast<size_t>(span.chars()) && (units[2 * chars] | units[2 * chars + 1]) != 0)
        ++chars;
    return HashOfUnits(units, chars);
}

// A card's kind and nationality as one key: the kind character in the lowest byte, the
// nationality's bytes (seven at the most) above it.
uint64_t GroupKeyOf(char kind, const char* nationality)
{
    static_assert(sizeof QueryFields::nationality <= sizeof(uint64_t));
    uint64_t key = static_cast<unsigned char>(kind);
    for (size_t i = 0; i + 1 < sizeof QueryFields::nationality && nationality[i] != '\0'; ++i)
        key |= uint64_t{static_cast<unsigned char>(nationality[i])} << (8 * (i + 1));
    return key;
}

template <typename T, typename A>
void ReorderVector(std::vector<T, A>& values, const std::vector<uint32_t>& order)
{
    std::vector<T, A> sorted;
    sorted.reserve(values.size());
    for (const uint32_t from : order)
        sorted.push_back(values[from]);
    values.swap(sorted);
}

} // namespace

uint8_t CardCheckMask(const std::vector<CardCheck>& checks)
{
    uint8_t mask = 0;
    for (const CardCheck check : checks)
        mask |= static_cast<uint8_t>(1u << static_cast<unsigned>(check));
    return mask;
}

std::optional<uint32_t> NumberKeyOf(std::string_view number)
{
    if (number.size() > kMaxNumberKeyChars)
        return std::nullopt;
    uint8_t units[2 * kMaxNumberKeyChars];
    for (size_t i = 0; i < number.size(); ++i) {
        const auto c = static_cast<unsigned char>(number[i]);
        if (c == 0 || c >= 0x80 || c == '?')
            return std::nullopt;
        units[2 * i] = c;
        units[2 * i + 1] = 0;
    }
    return HashOfUnits(units, number.size());
}

void HashIndex::Build(const std::vector<uint32_t>& hashes, std::optional<uint32_t> leftOut)
{
    const size_t indexed = leftOut ? static_cast<size_t>(std::count_if(hashes.begin(), hashes.end(),
                                                                       [&](uint32_t hash) { return hash != *leftOut; }))
                                   : hashes.size();
    size_t buckets = 16;
    while (buckets < indexed)
        buckets *= 2;
    m_mask = static_cast<uint32_t>(buckets - 1);
    m_start.assign(buckets + 1, 0);
    for (const uint32_t hash : hashes)
        if (hash != leftOut)
            ++m_start[(hash & m_mask) + 1];
    std::partial_sum(m_start.begin(), m_start.end(), m_start.begin());
    m_rows.resize(indexed);
    // Placed from the last row down, each bucket's rows end up ascending.
    std::vector<uint32_t> end(m_start.begin() + 1, m_start.end());
    for (size_t row = hashes.size(); row-- > 0;)
        if (hashes[row] != leftOut)
            m_rows[--end[hashes[row] & m_mask]] = static_cast<uint32_t>(row);
}

std::vector<uint32_t> HashIndex::RowsWith(uint32_t hash, const std::vector<uint32_t>& hashes) const
{
    std::vector<uint32_t> rows;
    if (m_start.empty())
        return rows;
    const uint32_t bucket = hash & m_mask;
    for (uint32_t at = m_start[bucket]; at < m_start[bucket + 1]; ++at)
        if (hashes[m_rows[at]] == hash)
            rows.push_back(m_rows[at]);
    return rows;
}

ArchiveColumns::Values ArchiveColumns::ValuesOf(const ArchiveSection& section) const
{
    Values values;
    if (m_set == ArchiveColumnSet::Numbers) {
        const std::optional<uint32_t> key = section.values.info ? PeekNumberKey(*section.values.info) : std::nullopt;
        values.flags = key ? 0 : kEmpty;
        values.time = key.value_or(0);
        return values;
    }
    // An unreadable card text reads as a zero block, as the walks have always taken it.
    static const uint8_t kZeros[kBaseMessageSize] = {};
    DecodeQueryFields(values.fields, section.message ? section.message : kZeros);
    // A section left without its card text and time is a blanked slot; one that lacks only
    // one of them is empty, as the walks have always taken it.
    const bool blanked = !section.values.info && !section.values.timeStamp;
    values.flags = blanked ? kBlanked : values.fields.holdsNoCard ? kEmpty : 0;
    if (values.fields.sex == HolderSex::Male)
        values.flags |= kMale;
    else if (values.fields.sex == HolderSex::Female)
        values.flags |= kFemale;
    SystemTime time{};
    if (!section.values.timeStamp ||
        !DecodeProfileStructInto(StripProfileQuotes(*section.values.timeStamp), &time, sizeof time))
        time = SystemTime{};
    const std::optional<uint64_t> key = TimeKeyNumber(time);
    values.time = key.value_or(kOddTime);
    values.checks = section.values.checks ? CardCheckMask(CardChecksOfWords(StripProfileQuotes(*section.values.checks)))
                                          : 0;
    values.groupKey = GroupKeyOf(values.fields.cardKind, values.fields.nationality);
    if (!key)
        values.oddTime = time;
    return values;
}

void ArchiveColumns::Reserve(size_t rows)
{
    m_place.reserve(rows);
    m_flags.reserve(rows);
    m_numberHash.reserve(rows);
    if (m_set == ArchiveColumnSet::Query) {
        m_time.reserve(rows);
        m_checks.reserve(rows);
        m_texts.reserve(rows);
        m_textBytes.reserve(24 * rows);
        m_nameHash.reserve(rows);
        m_englishHash.reserve(rows);
        m_group.reserve(rows);
    }
}

void ArchiveColumns::Add(const ArchiveSection& section)
{
    m_place.push_back({});
    m_flags.push_back(0);
    m_numberHash.push_back(0);
    if (m_set == ArchiveColumnSet::Query) {
        m_time.push_back(0);
        m_checks.push_back(0);
        m_texts.push_back({});
        m_nameHash.push_back(0);
        m_englishHash.push_back(0);
        m_group.push_back(0);
    }
    const size_t row = m_place.size() - 1;
    m_place[row].slot = section.slot;
    Replace(row, section);
}

void ArchiveColumns::Replace(size_t row, const ArchiveSection& section)
{
    m_place[row].offset = section.offset;
    m_place[row].length = static_cast<uint32_t>(std::min<uint64_t>(section.length, UINT32_MAX));
    SetValues(row, ValuesOf(section));
}

bool ArchiveColumns::Holds(size_t row, const ArchiveSection& section) const
{
    const Values values = ValuesOf(section);
    if (values.flags != m_flags[row])
        return false;
    if (m_set == ArchiveColumnSet::Numbers)
        return static_cast<uint32_t>(values.time) == m_numberHash[row];
    return values.time == m_time[row] && values.checks == m_checks[row] && Name(row) == values.fields.name &&
           EnglishKey(row) == values.fields.englishKey && Number(row) == values.fields.idNumber &&
           m_groupKeys[m_group[row]] == values.groupKey;
}

void ArchiveColumns::SetValues(size_t row, const Values& values)
{
    m_flags[row] = values.flags;
    if (m_set == ArchiveColumnSet::Numbers) {
        m_numberHash[row] = static_cast<uint32_t>(values.time);
        return;
    }
    if (values.time == kOddTime)
        m_oddTimes[static_cast<uint32_t>(row)] = values.oddTime;
    else if (!m_oddTimes.empty())
        m_oddTimes.erase(static_cast<uint32_t>(row));
    m_time[row] = values.time;
    m_checks[row] = values.checks;
    const std::string_view name = values.fields.name;
    const std::string_view english = values.fields.englishKey;
    const std::string_view number = values.fields.idNumber;
    m_texts[row] = {static_cast<uint32_t>(m_textBytes.size()), static_cast<uint8_t>(name.size()),
                    static_cast<uint8_t>(english.size()), static_cast<uint8_t>(number.size())};
    m_textBytes.append(name).append(english).append(number);
    m_nameHash[row] = HashOf(name, false);
    m_englishHash[row] = HashOf(english, true);
    m_numberHash[row] = HashOf(number, false);
    m_group[row] = GroupOfKey(values.groupKey, row);
}

uint32_t ArchiveColumns::GroupOfKey(uint64_t key, size_t row)
{
    if (row > 0 && m_groupKeys[m_group[row - 1]] == key)
        return m_group[row - 1];
    const auto [found, added] = m_groupOfKey.try_emplace(key, static_cast<uint32_t>(m_groupKeys.size()));
    if (added)
        m_groupKeys.push_back(key);
    return found->second;
}

ArchiveColumns::CardGroup ArchiveColumns::GroupAt(uint32_t group) const
{
    const uint64_t key = m_groupKeys[group];
    CardGroup pair{static_cast<char>(key & 0xFF), {}};
    for (uint64_t rest = key >> 8; rest != 0; rest >>= 8)
        pair.nationality += static_cast<char>(rest & 0xFF);
    return pair;
}

void ArchiveColumns::Shift(const std::vector<std::pair<uint64_t, int64_t>>& breaks)
{
    for (Place& place : m_place) {
        const auto after = std::lower_bound(breaks.begin(), breaks.end(), place.offset,
                                            [](const auto& brk, uint64_t at) { return brk.first < at; });
        if (after != breaks.begin())
            place.offset = static_cast<uint64_t>(static_cast<int64_t>(place.offset) + std::prev(after)->second);
    }
}

void ArchiveColumns::Absorb(const ArchiveColumns& later)
{
    int mineHighest = INT32_MIN;
    for (const Place& place : m_place)
        mineHighest = std::max(mineHighest, place.slot);
    int laterLowest = INT32_MAX;
    for (const Place& place : later.m_place)
        laterLowest = std::min(laterLowest, place.slot);
    // Parts of a file the station wrote hold slots in order; only other files need the set.
    std::unordered_set<int> mine;
    if (mineHighest >= laterLowest)
        for (const Place& place : m_place)
            mine.insert(place.slot);
    const auto kept = [&](size_t row) { return mine.empty() || !mine.count(later.m_place[row].slot); };
    const size_t base = m_place.size();
    const auto absorb = [&](auto& column, const auto& theirs) {
        if (mine.empty()) {
            column.insert(column.end(), theirs.begin(), theirs.end());
            return;
        }
        for (size_t row = 0; row < theirs.size(); ++row)
            if (kept(row))
                column.push_back(theirs[row]);
    };
    absorb(m_place, later.m_place);
    absorb(m_flags, later.m_flags);
    absorb(m_numberHash, later.m_numberHash);
    if (m_set == ArchiveColumnSet::Numbers)
        return;
    const size_t textBase = m_textBytes.size();
    m_textBytes.append(later.m_textBytes);
    absorb(m_time, later.m_time);
    absorb(m_checks, later.m_checks);
    absorb(m_nameHash, later.m_nameHash);
    absorb(m_englishHash, later.m_englishHash);
    absorb(m_texts, later.m_texts);
    for (size_t row = base; row < m_texts.size(); ++row)
        m_texts[row].at += static_cast<uint32_t>(textBase);
    // Their pairs' numbers are their table's: each is turned into this table's number.
    std::vector<uint32_t> groupOfTheirs;
    groupOfTheirs.reserve(later.m_groupKeys.size());
    for (const uint64_t key : later.m_groupKeys)
        groupOfTheirs.push_back(GroupOfKey(key, 0));
    for (size_t theirs = 0; theirs < later.Rows(); ++theirs)
        if (kept(theirs))
            m_group.push_back(groupOfTheirs[later.m_group[theirs]]);
    size_t row = base;
    for (size_t theirs = 0; theirs < later.Rows(); ++theirs) {
        if (!kept(theirs))
            continue;
        if (later.m_time[theirs] == kOddTime)
            m_oddTimes[static_cast<uint32_t>(row)] = later.m_oddTimes.at(static_cast<uint32_t>(theirs));
        ++row;
    }
}

void ArchiveColumns::Finish()
{
    const auto bySlot = [this](uint32_t a, uint32_t b) { return m_place[a].slot < m_place[b].slot; };
    std::vector<uint32_t> order(m_place.size());
    std::iota(order.begin(), order.end(), 0u);
    if (!std::is_sorted(order.begin(), order.end(), bySlot)) {
        std::sort(order.begin(), order.end(), bySlot);
        ReorderVector(m_place, order);
        ReorderVector(m_flags, order);
        ReorderVector(m_numberHash, order);
        if (m_set == ArchiveColumnSet::Query) {
            ReorderVector(m_time, order);
            ReorderVector(m_checks, order);
            ReorderVector(m_texts, order);
            ReorderVector(m_nameHash, order);
            ReorderVector(m_englishHash, order);
            ReorderVector(m_group, order);
        }
        std::map<uint32_t, SystemTime> oddTimes;
        for (uint32_t row = 0; row < order.size(); ++row)
            if (const auto odd = m_oddTimes.find(order[row]); odd != m_oddTimes.end())
                oddTimes[row] = odd->second;
        m_oddTimes.swap(oddTimes);
    }
    FindEmpty();
    m_nameIndex.reset();
    m_englishIndex.reset();
    m_numberIndex.reset();
}

size_t ArchiveColumns::CountedRows(int maxCount) const
{
    return static_cast<size_t>(std::max(0, std::min(maxCount, m_firstEmpty - 1)));
}

// Where the walks end: slots 1, 2, ... are the first rows while they last.
void ArchiveColumns::FindEmpty()
{
    m_firstEmpty = 1;
    while (static_cast<size_t>(m_firstEmpty) <= m_place.size() && m_place[m_firstEmpty - 1].slot == m_firstEmpty &&
           !IsEmpty(m_firstEmpty - 1))
        ++m_firstEmpty;
}

const HashIndex& ArchiveColumns::IndexOf(std::optional<HashIndex>& index, const std::vector<uint32_t>& hashes,
                                         std::optional<uint32_t> leftOut)
{
    if (!index)
        index.emplace().Build(hashes, leftOut);
    return *index;
}

std::vector<uint32_t> ArchiveColumns::RowsNamed(std::string_view name) const
{
    const std::vector<uint32_t> exact = IndexOf(m_nameIndex, m_nameHash, std::nullopt).RowsWith(HashOf(name, false), m_nameHash);
    const std::vector<uint32_t> english =
        IndexOf(m_englishIndex, m_englishHash, HashOf({}, true)).RowsWith(HashOf(name, true), m_englishHash);
    std::vector<uint32_t> rows;
    std::set_union(exact.begin(), exact.end(), english.begin(), english.end(), std::back_inserter(rows));
    return rows;
}

std::vector<uint32_t> ArchiveColumns::RowsNumbered(std::string_view number) const
{
    return RowsWithNumberKey(HashOf(number, false));
}

std::vector<uint32_t> ArchiveColumns::RowsWithNumberKey(uint32_t key) const
{
    std::vector<uint32_t> rows = IndexOf(m_numberIndex, m_numberHash, std::nullopt).RowsWith(key, m_numberHash);
    if (m_set == ArchiveColumnSet::Numbers)
        std::erase_if(rows, [this](uint32_t row) { return IsEmpty(row); });
    return rows;
}

void ArchiveColumns::Clear()
{
    *this = ArchiveColumns(m_set);
}

long ArchiveColumns::RowOfSlot(int slot) const
{
    if (slot >= 1 && static_cast<size_t>(slot) <= m_place.size() && m_place[slot - 1].slot == slot)
        return slot - 1;
    const auto found = std::lower_bound(m_place.begin(), m_place.end(), slot,
                                        [](const Place& place, int wanted) { return place.slot < wanted; });
    return found != m_place.end() && found->slot == slot ? found - m_place.begin() : -1;
}

bool ArchiveColumns::IsEmptySlot(int slot) const
{
    if (slot >= 1 && slot < m_firstEmpty)
        return false;
    const long row = RowOfSlot(slot);
    return row < 0 || IsEmpty(static_cast<size_t>(row));
}

HolderSex ArchiveColumns::Sex(size_t row) const
{
    return m_flags[row] & kMale ? HolderSex::Male : m_flags[row] & kFemale ? HolderSex::Female : HolderSex::Unknown;
}

SystemTime ArchiveColumns::Time(size_t row) const
{
    if (m_time[row] != kOddTime)
        return TimeOfKeyNumber(m_time[row]);
    const auto odd = m_oddTimes.find(static_cast<uint32_t>(row));
    return odd != m_oddTimes.end() ? odd->second : SystemTime{};
}

size_t ArchiveColumns::Bytes() const
{
    return m_place.capacity() * sizeof(Place) + m_flags.capacity() + m_checks.capacity() +
           m_time.capacity() * sizeof(uint64_t) +
           m_texts.capacity() * sizeof(Texts) + m_textBytes.capacity() +
           (m_nameHash.capacity() + m_englishHash.capacity() + m_numberHash.capacity()) * sizeof(uint32_t) +
           (m_nameIndex ? m_nameIndex->Bytes() : 0) + (m_englishIndex ? m_englishIndex->Bytes() : 0) +
           (m_numberIndex ? m_numberIndex->Bytes() : 0) + m_oddTimes.size() * 64 +
           m_group.capacity() * sizeof(uint32_t) + m_groupKeys.capacity() * sizeof(uint64_t) +
           m_groupOfKey.size() * 32;
}
