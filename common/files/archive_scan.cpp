// The archive's slots found in one pass over its lines.
#include "common/files/archive_scan.h"

#include "platform/files.h"
#include "common/record/identity_record.h"
#include "platform/profile_lines.h"
#include "platform/profile_read.h"
#include "platform/profile_values.h"

#include <cstring>

namespace {

// Slots up to this number are looked up in a table, any other in a map (a hand-edited
// "[2000000000]" must not cost gigabytes).
constexpr int64_t kTableSlots = int64_t{1} << 20;

bool AllDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// The number whose "%05d" is this name, or nullopt for any other name: five characters
// at least (sign included), no zero before the digits beyond that width.
std::optional<int64_t> SlotNumber(std::string_view name)
{
    // "00012" gives 12 and "-0012" gives -12, while "000012" and "-00012" are refused for a zero
    // beyond the width. At most ten digits are taken, so the sum below can't overflow 64 bits
    // before its range is checked.
    const bool negative = !name.empty() && name.front() == '-';
    const std::string_view digits = name.substr(negative ? 1 : 0);
    if (name.size() < 5 || digits.size() > 10 || !AllDigits(digits) || (name.size() > 5 && digits.front() == '0'))
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    // "-0000" is refused because zero is written "00000". The range check lets callers cast the
    // number to int without loss.
    if ((negative && value == 0) || value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return value;
}

} // namespace

// A null path is read as an empty one, and a file that isn't read gives a scan of no bytes: no
// slots, and a counter of 0.
ArchiveScan ArchiveScan::Load(const char* gbkPath)
{
    FileContents contents = ReadWholeFile(gbkPath ? gbkPath : "");
    return ArchiveScan(contents.state == FileContents::State::Read ? std::move(contents.bytes) : FileBytes());
}

ArchiveScan::ArchiveScan(FileBytes bytes) : m_bytes(std::move(bytes))
{
    Scan();
}

// Walks the lines once, with two marks as its state: the slot section that now receives keys, and
// the start of the first "Summary". The first section of a slot number and the first key of a name
// win; later duplicates are passed over.
void ArchiveScan::Scan()
{
    const std::string_view bytes = m_bytes;
    constexpr size_t kNone = std::string_view::npos;
    size_t current = kNone;      // index of the slot section being read, if it counts
    size_t summaryStart = kNone; // where the first "Summary" starts, while it is being read
    // Room for every slot at once: a slot's section takes some 570 bytes.
    m_sections.reserve(bytes.size() / 256 + 16);
    for (size_t at = 0; at < bytes.size();) {
        const ProfileLine line = ProfileLineAt(bytes, at);
        const size_t lineStart = at;
        at += line.size();
        const ParsedProfileLine parsed = ParseProfileLine(line.text);
        if (parsed.kind == ProfileLineKind::Section) {
            // Each header ends the section before it. Unless a new slot is found below, the mark
            // stays empty, so the keys of a repeated or foreign section are ignored.
            current = kNone;
            // The summary runs from its own header up to this one. It then holds at least that
            // header line, so it is no longer empty and a later header can't cut it again.
            if (summaryStart != kNone && m_summary.empty()) {
                m_summary = bytes.substr(summaryStart, lineStart - summaryStart);
            } else if (summaryStart == kNone && ProfileNamesEqual(parsed.name, "Summary")) {
                summaryStart = lineStart;
                continue;
            }
            const auto slot = SlotNumber(parsed.name);
            if (slot && !Slot(static_cast<int>(*slot))) {
                current = m_sections.size();
                m_sections.emplace_back();
                // The size after the append is the index plus one: the first section is stored as
                // 1, which leaves 0 free to mean "no section".
                Add(*slot, static_cast<uint32_t>(m_sections.size()));
            }
        } else if (parsed.kind == ProfileLineKind::Key && current != kNone) {
            ArchiveSlotValues& values = m_sections[current];
            for (auto [name, value] : {std::pair{"Info", &values.info}, std::pair{"TimeStamp", &values.timeStamp},
                                       std::pair{"Address", &values.address}, std::pair{"Checks", &values.checks}}) {
                // A value already set is left alone, so a second "Info" in the same section
                // changes nothing.
                if (!*value && ProfileNamesEqual(parsed.name, name)) {
                    *value = parsed.value;
                    break;
                }
            }
        }
    }
    // A "Summary" that is the last section has no header after it to close it, so it runs to the
    // end of the bytes.
    if (summaryStart != kNone && m_summary.empty())
        m_summary = bytes.substr(summaryStart);
}

// The range test must match the one in Slot(), or a stored slot would not be found. Slot 1048576
// is the last one in the table; 1048577, 0 and negative numbers go to the map. The table grows
// only as far as the highest slot met, and the gaps hold 0.
void ArchiveScan::Add(int64_t slot, uint32_t index)
{
    if (slot >= 1 && slot <= kTableSlots) {
        if (static_cast<size_t>(slot) >= m_bySlot.size())
            m_bySlot.resize(static_cast<size_t>(slot) + 1);
        m_bySlot[static_cast<size_t>(slot)] = index;
    } else {
        m_otherSlots.emplace(slot, index);
    }
}

uint32_t ArchiveScan::Counter() const
{
    return ReadProfileInt(LineProfileLookup(m_summary), "Summary", "counter", 0);
}

// Zero and negative slots are left out here, though Slot() still finds them.
std::vector<int> ArchiveScan::Slots() const
{
    std::vector<int> numbers;
    numbers.reserve(m_sections.size());
    for (size_t n = 1; n < m_bySlot.size(); ++n)
        if (m_bySlot[n] != 0)
            numbers.push_back(static_cast<int>(n));
    for (const auto& [slot, index] : m_otherSlots)
        if (slot > kTableSlots)
            numbers.push_back(static_cast<int>(slot));
    return numbers;
}

// The pointer leads into m_sections and holds only until that grows, which is why Scan() keeps an
// index to the current section and uses this result just as a test.
const ArchiveSlotValues* ArchiveScan::Slot(int n) const
{
    uint32_t index = 0;
    if (n >= 1 && n <= kTableSlots) {
        index = static_cast<size_t>(n) < m_bySlot.size() ? m_bySlot[static_cast<size_t>(n)] : 0;
    } else if (const auto found = m_otherSlots.find(n); found != m_otherSlots.end()) {
        index = found->second;
    }
    return index == 0 ? nullptr : &m_sections[index - 1];
}

// The buffer needs room for kBaseMessageSize bytes. False covers a missing slot, a missing "Info"
// and one that doesn't decode.
bool ArchiveScan::ReadInfo(int n, uint8_t* message) const
{
    const ArchiveSlotValues* slot = Slot(n);
    return slot && slot->info && DecodeProfileStructInto(StripProfileQuotes(*slot->info), message, kBaseMessageSize);
}

// The kind character first: it says where the number lies.
bool ArchiveScan::PeekInfoIdNumber(int n, uint8_t* message) const
{
    const ArchiveSlotValues* slot = Slot(n);
    if (!slot || !slot->info)
        return false;
    const std::string_view info = StripProfileQuotes(*slot->info);
    // The parts are decoded to the offsets they have in a whole message, so LayoutOfMessage can
    // find the kind there. After success only the kind and the number are filled in; the other
    // bytes are the caller's own.
    if (!DecodeProfileStructPart(info, kBaseMessageSize, kCardKindOffset, message + kCardKindOffset, 2))
        return false;
    const CardLayout* layout = LayoutOfMessage(message);
    const FieldSpan number = layout ? (*layout)[CardField::IdNumber] : FieldSpan{};
    return number.present() &&
           DecodeProfileStructPart(info, kBaseMessageSize, static_cast<uint32_t>(number.offset),
                                   message + number.offset, static_cast<uint32_t>(number.length));
}

// Every built-in kind has its number at byte 122, at most 18 characters long.
void ArchiveScan::PrefetchInfoIdNumber(int n) const
{
    const ArchiveSlotValues* slot = Slot(n);
    // A byte is two hex digits and a character two bytes, so a number at byte 122 with 18
    // characters covers digits 244 to 315. The size test asks for one more, room for an opening
    // quote that shifts them by one.
    constexpr size_t kFirstDigit = 2 * kIdNumberOffset;
    constexpr size_t kLastDigit = kFirstDigit + 4 * kIdNumberChars - 1;
    if (!slot || !slot->info || slot->info->size() <= kLastDigit + 1)
        return;
    // These 72 digits are longer than a 64-byte cache line, so both ends are fetched.
    __builtin_prefetch(slot->info->data() + kFirstDigit);
    __builtin_prefetch(slot->info->data() + kLastDigit);
}

bool ArchiveScan::ReadTimeStamp(int n, SystemTime& time) const
{
    const ArchiveSlotValues* slot = Slot(n);
    // Decoded into a local first, so the caller's time stays as it was when this returns false.
    SystemTime read{};
    if (!slot || !slot->timeStamp || !DecodeProfileStructInto(StripProfileQuotes(*slot->timeStamp), &read, sizeof read))
        return false;
    time = read;
    return true;
}

void ArchiveScan::ReadAddress(int n, char* buffer, uint32_t size) const
{
    const ArchiveSlotValues* slot = Slot(n);
    // A missing slot or address is copied as an empty value.
    CopyProfileValue(slot && slot->address ? StripProfileQuotes(*slot->address) : std::string_view(), buffer, size);
}

// An empty result doesn't tell a missing slot from one without checks.
std::string ArchiveScan::ReadChecks(int n) const
{
    const ArchiveSlotValues* slot = Slot(n);
    return slot && slot->checks ? std::string(StripProfileQuotes(*slot->checks)) : std::string();
}
