// The archive index's sections read piece by piece from an open file.
#include "common/files/archive_sections.h"

#include "common/record/identity_record.h"
#include "platform/profile_lines.h"
#include "platform/profile_values.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Pieces this size stay in the processor's second-level cache while they are parsed.
constexpr size_t kPieceBytes = 256 * 1024;
// A line is looked at only with this much of the file after it in the buffer (or the end
// of the file): room for a whole "Info" line, so its quick form needs no check for more.
constexpr size_t kLookAhead = 1024;

constexpr std::string_view kInfoPrefix = "Info=";
constexpr size_t kInfoDigits = 2 * kBaseMessageSize + 2;
constexpr std::string_view kTimePrefix = "TimeStamp=";
constexpr size_t kTimeDigits = 2 * 16 + 2;

bool IsProfileBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\x1a'; }

bool AllDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// Slot names met so far: the first section of a name counts.
class SeenSlots {
public:
    // True the first time a slot is offered.
    bool Add(int64_t slot)
    {
        if (slot >= 1 && slot <= kTableSlots) {
            const size_t n = static_cast<size_t>(slot);
            if (n / 64 >= m_bits.size())
                m_bits.resize(n / 64 + 1024);
            const uint64_t bit = uint64_t{1} << (n % 64);
            const bool fresh = (m_bits[n / 64] & bit) == 0;
            m_bits[n / 64] |= bit;
            return fresh;
        }
        return m_others.insert(slot).second;
    }

private:
    static constexpr int64_t kTableSlots = int64_t{1} << 20;
    std::vector<uint64_t> m_bits;
    std::unordered_set<int64_t> m_others;
};

// A value as a place in the section's bytes, so it survives the buffer being moved.
struct ValueAt {
    size_t at = 0;
    size_t length = 0;
    bool set = false;
};

class SectionReader {
public:
    SectionReader(int fd, uint64_t from, uint64_t to, ArchiveSectionDecode decode,
                  const std::function<void(const ArchiveSection&)>& visit, const std::function<bool(uint64_t)>& progress)
        : m_fd(fd), m_from(from), m_to(to), m_next(from), m_decode(decode), m_visit(visit), m_progress(progress)
    {
    }

    ArchiveSectionsRead Run();

private:
    enum class Kind { None, Summary, Slot, Other };

    bool Fill();
    void StartSection(size_t at, std::string_view name);
    void StartSlot(size_t at, int64_t slot);
    void EndSection(size_t at);
    void TakeKey(const ParsedProfileLine& parsed);
    bool TakeQuickHeader();
    bool TakeQuickKey();
    bool TakeQuickValue(ValueAt& value, size_t prefix, size_t digits);
    std::optional<std::string_view> ValueOf(const ValueAt& value) const;

    const int m_fd;
    const uint64_t m_from;
    const uint64_t m_to;
    uint64_t m_next; // the next file offset to read
    bool m_eof = false;
    bool m_failed = false;
    const ArchiveSectionDecode m_decode;
    const std::function<void(const ArchiveSection&)>& m_visit;
    const std::function<bool(uint64_t)>& m_progress;

    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_filled = 0;
    uint64_t m_base = 0; // the file offset of m_buffer[0]
    size_t m_pos = 0;    // the line being looked at

    Kind m_kind = Kind::None;
    size_t m_sectionAt = 0; // buffer offset of the current section's header
    int m_slot = 0;
    ValueAt m_info, m_timeStamp, m_address, m_checks;
    bool m_messageRead = false;
    uint8_t m_message[kBaseMessageSize] = {};
    SeenSlots m_seen;
    bool m_summarySeen = false;
    ArchiveSectionsRead m_result;
};

// Moves the current section (or the line being looked at) to the front and reads the next
// piece behind it, growing the buffer when a section is longer than it.
bool SectionReader::Fill()
{
    const size_t keep = m_kind == Kind::None ? m_pos : m_sectionAt;
    const size_t kept = m_filled - keep;
    // A short range needs no more room than it holds.
    const uint64_t left = m_to - std::min(m_to, m_next);
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, left) + kLookAhead);
    const size_t wanted = std::max(piece, 2 * (kept + kLookAhead));
    if (m_capacity < wanted) {
        const size_t capacity = std::max(wanted, 2 * m_capacity);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (kept > 0)
            std::memcpy(bigger.get(), m_buffer.get() + keep, kept);
        m_buffer = std::move(bigger);
        m_capacity = capacity;
    } else if (keep > 0 && kept > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + keep, kept);
    }
    m_base += keep;
    m_filled = kept;
    m_pos -= keep;
    m_sectionAt -= std::min(m_sectionAt, keep);
    while (m_filled < m_capacity && !m_eof) {
        const size_t room = static_cast<size_t>(std::min<uint64_t>(m_capacity - m_filled, m_to - std::min(m_to, m_next)));
        if (room == 0) {
            m_eof = true;
            break;
        }
        const ssize_t n = pread(m_fd, m_buffer.get() + m_filled, room, static_cast<off_t>(m_next));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_failed = true;
            return false;
        }
        if (n == 0) {
            m_eof = true;
            break;
        }
        m_filled += static_cast<size_t>(n);
        m_next += static_cast<uint64_t>(n);
        // One piece at a time: the rest is read once this piece has been parsed.
        if (m_filled - m_pos >= kLookAhead)
            break;
    }
    return !m_progress || m_progress(m_next - m_from);
}

std::optional<std::string_view> SectionReader::ValueOf(const ValueAt& value) const
{
    if (!value.set)
        return std::nullopt;
    return std::string_view(m_buffer.get() + m_sectionAt + value.at, value.length);
}

void SectionReader::EndSection(size_t at)
{
    if (m_kind == Kind::Slot) {
        ArchiveSection section;
        section.slot = m_slot;
        section.offset = m_base + m_sectionAt;
        section.length = at - m_sectionAt;
        section.values = {ValueOf(m_info), ValueOf(m_timeStamp), ValueOf(m_address), ValueOf(m_checks)};
        section.message = m_messageRead ? m_message : nullptr;
        m_visit(section);
    } else if (m_kind == Kind::Summary) {
        m_result.summary = std::string(m_buffer.get() + m_sectionAt, at - m_sectionAt);
        m_result.summaryOffset = m_base + m_sectionAt;
    }
    m_kind = Kind::None;
}

void SectionReader::StartSection(size_t at, std::string_view name)
{
    m_sectionAt = at;
    m_kind = Kind::Other;
    if (!m_summarySeen && ProfileNamesEqual(name, "Summary")) {
        m_summarySeen = true;
        m_kind = Kind::Summary;
        return;
    }
    if (const std::optional<int64_t> slot = ArchiveSlotNumber(name))
        StartSlot(at, *slot);
}

void SectionReader::StartSlot(size_t at, int64_t slot)
{
    m_sectionAt = at;
    m_kind = Kind::Other;
    if (!m_seen.Add(slot) || slot < 1)
        return;
    m_kind = Kind::Slot;
    m_slot = static_cast<int>(slot);
    m_info = m_timeStamp = m_address = m_checks = ValueAt{};
    m_messageRead = false;
}

void SectionReader::TakeKey(const ParsedProfileLine& parsed)
{
    for (auto [name, value] : {std::pair{"Info", &m_info}, std::pair{"TimeStamp", &m_timeStamp},
                               std::pair{"Address", &m_address}, std::pair{"Checks", &m_checks}}) {
        if (value->set || !ProfileNamesEqual(parsed.name, name))
            continue;
        *value = {static_cast<size_t>(parsed.value.data() - (m_buffer.get() + m_sectionAt)), parsed.value.size(), true};
        if (value == &m_info && m_decode == ArchiveSectionDecode::Info)
            m_messageRead = DecodeProfileStructInto(StripProfileQuotes(parsed.value), m_message, kBaseMessageSize);
        return;
    }
}

// A header as the station writes it, "[" and digits and "]" with the line end straight
// after: its name is those digits, found without the general parse.
bool SectionReader::TakeQuickHeader()
{
    const char* line = m_buffer.get() + m_pos;
    const size_t room = std::min<size_t>(m_filled - m_pos, 16);
    if (room < 3 || line[0] != '[')
        return false;
    size_t close = 1;
    while (close < room && line[close] >= '0' && line[close] <= '9')
        ++close;
    if (close == 1 || close + 1 >= room || line[close] != ']' || (line[close + 1] != '\r' && line[close + 1] != '\n'))
        return false;
    const size_t end = close + 1;
    EndSection(m_pos);
    const std::string_view name(line + 1, close - 1);
    if (name.size() == 5) {
        // The usual "%05d" name: five digits are always a slot's, never "Summary".
        int slot = 0;
        for (const char c : name)
            slot = slot * 10 + (c - '0');
        StartSlot(m_pos, slot);
    } else {
        StartSection(m_pos, name);
    }
    m_pos += end + (line[end] == '\r' && line[end + 1] == '\n' ? 2 : 1);
    return true;
}

// "Info=" or "TimeStamp=" and a value of its full length (no blank at either end, no line
// end inside) with the line end straight after: the line's value is that, found without
// looking for the line's end. A card text is decoded as it is taken.
bool SectionReader::TakeQuickValue(ValueAt& value, size_t prefix, size_t digits)
{
    const char* line = m_buffer.get() + m_pos;
    const size_t end = prefix + digits;
    if (value.set || m_filled - m_pos < end + 2 || (line[end] != '\r' && line[end] != '\n'))
        return false;
    const std::string_view text(line + prefix, digits);
    if (&value == &m_info && m_decode == ArchiveSectionDecode::Info) {
        // Hex digits throughout say there is no blank and no line end in it.
        if (!DecodeProfileStructInto(text, m_message, kBaseMessageSize))
            return false;
        m_messageRead = true;
    } else if (IsProfileBlank(text.front()) || IsProfileBlank(text.back()) ||
               std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size())) {
        return false;
    }
    value = {m_pos + prefix - m_sectionAt, digits, true};
    m_pos += end + (line[end] == '\r' && line[end + 1] == '\n' ? 2 : 1);
    return true;
}

bool SectionReader::TakeQuickKey()
{
    const char* line = m_buffer.get() + m_pos;
    const size_t room = m_filled - m_pos;
    if (room > kInfoPrefix.size() && std::memcmp(line, kInfoPrefix.data(), kInfoPrefix.size()) == 0)
        return TakeQuickValue(m_info, kInfoPrefix.size(), kInfoDigits);
    if (room > kTimePrefix.size() && std::memcmp(line, kTimePrefix.data(), kTimePrefix.size()) == 0)
        return TakeQuickValue(m_timeStamp, kTimePrefix.size(), kTimeDigits);
    return false;
}

ArchiveSectionsRead SectionReader::Run()
{
    m_base = m_from;
    for (;;) {
        if (m_filled - m_pos < kLookAhead && !m_eof && !Fill())
            break;
        if (m_pos >= m_filled)
            break;
        if ((m_kind == Kind::Slot && TakeQuickKey()) || TakeQuickHeader())
            continue;
        const ProfileLine line = ProfileLineAt(std::string_view(m_buffer.get(), m_filled), m_pos);
        const size_t lineEnd = m_pos + line.size();
        // A line cut by the buffer's end, or a CR that may be the first half of CR LF, is
        // looked at once more of the file is in.
        if (!m_eof && (line.terminator.empty() || (line.terminator == "\r" && lineEnd == m_filled))) {
            if (!Fill())
                break;
            continue;
        }
        if (IsProfileSectionLine(line.text)) {
            EndSection(m_pos);
            StartSection(m_pos, ParseProfileLine(line.text).name);
        } else if (m_kind == Kind::Slot) {
            const ParsedProfileLine parsed = ParseProfileLine(line.text);
            if (parsed.kind == ProfileLineKind::Key)
                TakeKey(parsed);
        }
        m_pos = lineEnd;
    }
    if (m_failed) {
        m_result.outcome = ArchiveSectionsRead::Outcome::Failed;
    } else if (!m_eof) {
        m_result.outcome = ArchiveSectionsRead::Outcome::Stopped;
    } else {
        EndSection(m_filled);
    }
    m_result.end = m_base + m_filled;
    return m_result;
}

} // namespace

std::optional<int64_t> ArchiveSlotNumber(std::string_view name)
{
    const bool negative = !name.empty() && name.front() == '-';
    const std::string_view digits = name.substr(negative ? 1 : 0);
    if (name.size() < 5 || digits.size() > 10 || !AllDigits(digits) || (name.size() > 5 && digits.front() == '0'))
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    if ((negative && value == 0) || value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return value;
}

void ArchiveSectionCopy::Take(const ArchiveSection& section, bool withInfo)
{
    found = true;
    slot = section.slot;
    offset = section.offset;
    length = section.length;
    messageRead = section.message != nullptr;
    if (messageRead)
        std::copy_n(section.message, kBaseMessageSize, message.begin());
    const auto copy = [](const std::optional<std::string_view>& value) {
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    info = withInfo ? copy(section.values.info) : std::nullopt;
    timeStamp = copy(section.values.timeStamp);
    address = copy(section.values.address);
    checks = copy(section.values.checks);
}

ArchiveSection ArchiveSectionCopy::View() const
{
    const auto view = [](const std::optional<std::string>& value) {
        return value ? std::optional<std::string_view>(*value) : std::nullopt;
    };
    return {slot,   offset, length, {view(info), view(timeStamp), view(address), view(checks)},
            messageRead ? message.data() : nullptr};
}

ArchiveSectionsRead ReadArchiveSections(int fd, uint64_t from, uint64_t to, ArchiveSectionDecode decode,
                                        const std::function<void(const ArchiveSection&)>& visit,
                                        const std::function<bool(uint64_t)>& progress)
{
    return SectionReader(fd, from, to, decode, visit, progress).Run();
}
