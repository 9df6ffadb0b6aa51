// The kept columns of the archive's slots and their indexes.
#include "archive_columns.h"

#include "card_layout.h"
#include "profile_lines.h"
#include "profile_values.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>

namespace {

// A hash of a short text, eight bytes at a step; with fold ASCII letters count as lower case.
uint32_t HashOf(std::string_view text, bool fold)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    const auto mix = [&](uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (fold) {
            // Each byte of A to Z gains 0x20: bytes above 0x40 and below 0x5B.
            const uint64_t high = 0x8080808080808080ull;
            const uint64_t aboveA = ((word | high) - 0x4141414141414141ull) & ~word & high;
            const uint64_t aboveZ = ((word | high) - 0x5B5B5B5B5B5B5B5Bull) & ~word & high;
            word |= ((aboveA & ~aboveZ) >> 2);
        }
        mix(word);
    }
    uint64_t tail = 0;
    for (size_t i = 0; at + i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (fold && c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        tail |= uint64_t{c} << (8 * i);
    }
    mix(tail);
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

void TextColumn::Reserve(size_t rows, size_t bytes)
{
    m_at.reserve(rows);
    m_length.reserve(rows);
    m_bytes.reserve(bytes);
}

void TextColumn::Add(std::string_view text)
{
    m_at.push_back(static_cast<uint32_t>(m_bytes.size()));
    m_length.push_back(static_cast<uint8_t>(std::min<size_t>(text.size(), UINT8_MAX)));
    m_bytes.append(text.substr(0, UINT8_MAX));
}

void TextColumn::Set(size_t row, std::string_view text)
{
    const std::string_view old = At(row);
    text = text.substr(0, UINT8_MAX);
    if (text.size() <= old.size()) {
        std::copy(text.begin(), text.end(), m_bytes.begin() + m_at[row]);
    } else {
        m_at[row] = static_cast<uint32_t>(m_bytes.size());
        m_bytes.append(text);
    }
    m_length[row] = static_cast<uint8_t>(text.size());
}

void TextColumn::Reorder(const std::vector<uint32_t>& order)
{
    ReorderVector(m_at, order);
    ReorderVector(m_length, order);
}

size_t TextColumn::Bytes() const
{
    return m_bytes.capacity() + m_at.capacity() * sizeof(uint32_t) + m_length.capacity();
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
    values.flags = values.fields.holdsNoCard ? kEmpty : 0;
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
    if (!key)
        values.oddTime = time;
    return values;
}

void ArchiveColumns::Reserve(size_t rows)
{
    m_slot.reserve(rows);
    m_offset.reserve(rows);
    m_length.reserve(rows);
    m_flags.reserve(rows);
    m_numberHash.reserve(rows);
    if (m_set == ArchiveColumnSet::Query) {
        m_number.Reserve(rows, 18 * rows);
        m_time.reserve(rows);
        m_name.Reserve(rows, 8 * rows);
        m_english.Reserve(rows, 0);
        m_nameHash.reserve(rows);
        m_englishHash.reserve(rows);
    }
}

void ArchiveColumns::Add(const ArchiveSection& section)
{
    const Values values = ValuesOf(section);
    const size_t row = m_slot.size();
    m_slot.push_back(section.slot);
    m_offset.push_back(section.offset);
    m_length.push_back(section.length);
    m_flags.push_back(values.flags);
    if (m_set == ArchiveColumnSet::Numbers) {
        m_numberHash.push_back(static_cast<uint32_t>(values.time));
        return;
    }
    if (values.time == kOddTime)
        m_oddTimes[static_cast<uint32_t>(row)] = values.oddTime;
    m_time.push_back(values.time);
    for (auto [texts, hashes] : {std::pair{&m_number, &m_numberHash}, std::pair{&m_name, &m_nameHash},
                                 std::pair{&m_english, &m_englishHash}}) {
        texts->Add({});
        hashes->push_back(0);
    }
    SetTexts(row, values);
}

void ArchiveColumns::SetTexts(size_t row, const Values& values)
{
    if (m_set == ArchiveColumnSet::Numbers) {
        m_numberHash[row] = static_cast<uint32_t>(values.time);
        return;
    }
    const auto set = [row](TextColumn& texts, std::vector<uint32_t>& hashes, const char* text, bool fold) {
        texts.Set(row, text);
        hashes[row] = HashOf(texts.At(row), fold);
    };
    set(m_number, m_numberHash, values.fields.idNumber, false);
    set(m_name, m_nameHash, values.fields.name, false);
    set(m_english, m_englishHash, values.fields.englishKey, true);
}

void ArchiveColumns::Replace(size_t row, const ArchiveSection& section)
{
    const Values values = ValuesOf(section);
    m_offset[row] = section.offset;
    m_length[row] = section.length;
    m_flags[row] = values.flags;
    if (m_set == ArchiveColumnSet::Query) {
        m_oddTimes.erase(static_cast<uint32_t>(row));
        if (values.time == kOddTime)
            m_oddTimes[static_cast<uint32_t>(row)] = values.oddTime;
        m_time[row] = values.time;
    }
    SetTexts(row, values);
}

void ArchiveColumns::Shift(const std::vector<std::pair<uint64_t, int64_t>>& breaks)
{
    for (uint64_t& offset : m_offset) {
        const auto after = std::lower_bound(breaks.begin(), breaks.end(), offset,
                                            [](const auto& brk, uint64_t at) { return brk.first < at; });
        if (after != breaks.begin())
            offset = static_cast<uint64_t>(static_cast<int64_t>(offset) + std::prev(after)->second);
    }
}

void ArchiveColumns::Finish()
{
    if (!std::is_sorted(m_slot.begin(), m_slot.end())) {
        std::vector<uint32_t> order(m_slot.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return m_slot[a] < m_slot[b]; });
        ReorderVector(m_slot, order);
        ReorderVector(m_offset, order);
        ReorderVector(m_length, order);
        ReorderVector(m_flags, order);
        ReorderVector(m_numberHash, order);
        if (m_set == ArchiveColumnSet::Query) {
            m_number.Reorder(order);
            ReorderVector(m_time, order);
            m_name.Reorder(order);
            m_english.Reorder(order);
            ReorderVector(m_nameHash, order);
            ReorderVector(m_englishHash, order);
        }
        std::map<uint32_t, SystemTime> oddTimes;
        for (uint32_t row = 0; row < order.size(); ++row)
            if (const auto odd = m_oddTimes.find(order[row]); odd != m_oddTimes.end())
                oddTimes[row] = odd->second;
        m_oddTimes.swap(oddTimes);
    }
    FindEmpty();
}

// Where the walks end: slots 1, 2, ... are the first rows while they last.
void ArchiveColumns::FindEmpty()
{
    m_firstEmpty = 1;
    while (static_cast<size_t>(m_firstEmpty) <= m_slot.size() && m_slot[m_firstEmpty - 1] == m_firstEmpty &&
           !IsEmpty(m_firstEmpty - 1))
        ++m_firstEmpty;
}

std::vector<uint32_t> ArchiveColumns::RowsNamed(std::string_view name) const
{
    const uint32_t exact = HashOf(name, false);
    const uint32_t folded = HashOf(name, true);
    std::vector<uint32_t> rows;
    for (size_t row = 0; row < m_nameHash.size(); ++row)
        if (m_nameHash[row] == exact || m_englishHash[row] == folded)
            rows.push_back(static_cast<uint32_t>(row));
    return rows;
}

std::vector<uint32_t> ArchiveColumns::RowsNumbered(std::string_view number) const
{
    return RowsWithNumberKey(HashOf(number, false));
}

std::vector<uint32_t> ArchiveColumns::RowsWithNumberKey(uint32_t key) const
{
    std::vector<uint32_t> rows;
    for (size_t row = 0; row < m_numberHash.size(); ++row)
        if (m_numberHash[row] == key && !(m_set == ArchiveColumnSet::Numbers && IsEmpty(row)))
            rows.push_back(static_cast<uint32_t>(row));
    return rows;
}

void ArchiveColumns::Clear()
{
    *this = ArchiveColumns(m_set);
}

long ArchiveColumns::RowOfSlot(int slot) const
{
    if (slot >= 1 && static_cast<size_t>(slot) <= m_slot.size() && m_slot[slot - 1] == slot)
        return slot - 1;
    const auto found = std::lower_bound(m_slot.begin(), m_slot.end(), slot);
    return found != m_slot.end() && *found == slot ? found - m_slot.begin() : -1;
}

bool ArchiveColumns::IsEmptySlot(int slot) const
{
    if (slot >= 1 && slot < m_firstEmpty)
        return false;
    const long row = RowOfSlot(slot);
    return row < 0 || IsEmpty(static_cast<size_t>(row));
}

std::vector<uint32_t> ArchiveColumns::RowsInFileOrder() const
{
    std::vector<uint32_t> rows(m_slot.size());
    std::iota(rows.begin(), rows.end(), 0u);
    if (!std::is_sorted(m_offset.begin(), m_offset.end()))
        std::sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return m_offset[a] < m_offset[b]; });
    return rows;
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
    return m_slot.capacity() * sizeof(int32_t) + (m_offset.capacity() + m_length.capacity()) * sizeof(uint64_t) +
           m_flags.capacity() + m_time.capacity() * sizeof(uint64_t) + m_name.Bytes() + m_english.Bytes() +
           m_number.Bytes() +
           (m_nameHash.capacity() + m_englishHash.capacity() + m_numberHash.capacity()) * sizeof(uint32_t) +
           m_oddTimes.size() * 64;
}
