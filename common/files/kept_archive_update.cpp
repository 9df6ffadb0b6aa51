// Following a station's writes without reading the whole index again. A station's write
// changes two sections: the counter in "Summary" and the slot after it, which it replaces
// in place or appends at the end; the bytes between stay as they were. So from the new
// counter the written slots are known, and their sections are read where the kept places
// (moved by whatever the sections before them grew) say they now lie. Anything that does
// not fit (the counter unchanged or gone round too far, a header not where it must be,
// bytes left over) is not a station's write, and the caller reads the whole file.
#include "common/files/kept_archive.h"

#include "common/files/archive.h"
#include "platform/profile_read.h"
#include "common/record/settings.h"

#include <algorithm>
#include <vector>

namespace {

// More writes than this between two looks cost about what reading the whole file does.
constexpr int kMostWrites = 1024;
// Read beyond a section's old length: room for values that grew and the next header.
constexpr uint64_t kSlack = 1024;

// The slots written after the counter went from `from` to `to`, each once, in the order
// of their first write; empty when the ring does not lead there in a few steps. Writes
// that went round more than half of the ring are not followed: a file restored from an
// older copy moves the counter back, which looks like most of a round.
std::vector<int> WrittenSlots(uint32_t from, uint32_t to)
{
    std::vector<int> slots;
    int64_t counter = from;
    const size_t most = std::min<size_t>(kMostWrites, static_cast<size_t>(std::max(1, GetMaxCount() / 2)));
    for (size_t step = 0; step < most && counter != to; ++step) {
        counter = NextArchiveSlot(counter, GetMaxCount());
        if (std::find(slots.begin(), slots.end(), counter) == slots.end())
            slots.push_back(static_cast<int>(counter));
    }
    return counter == to ? slots : std::vector<int>();
}

// The section that starts at offset, read whole; nothing when another starts there or
// the read ended inside it.
std::optional<ArchiveSectionCopy> SectionAt(int fd, uint64_t offset, uint64_t oldLength, uint64_t fileSize,
                                            ArchiveSectionDecode decode)
{
    const uint64_t to = offset + oldLength + kSlack;
    ArchiveSectionCopy copy;
    const ArchiveSectionsRead read = ReadArchiveSections(fd, offset, to, decode, [&](const ArchiveSection& section) {
        if (section.offset == offset && !copy.found)
            copy.Take(section);
    });
    const bool cut = copy.offset + copy.length >= to && to < fileSize;
    if (read.outcome != ArchiveSectionsRead::Outcome::Read || !copy.found || cut)
        return std::nullopt;
    return copy;
}

} // namespace

bool KeptArchive::Update(int fd, const FileState& state)
{
    const ArchiveColumns& columns = m_columns;
    // Only a "Summary" ahead of every slot, as a station writes it, has a place that no
    // other write moves.
    for (size_t row = 0; row < columns.Rows(); ++row)
        if (columns.Offset(row) < m_summaryOffset)
            return false;
    if (!m_summary || state.size <= 0)
        return false;
    const auto size = static_cast<uint64_t>(state.size);
    const uint64_t to = m_summaryOffset + m_summary->size() + kSlack;
    ArchiveSectionsRead head = ReadArchiveSections(fd, m_summaryOffset, to, ArchiveSectionDecode::None,
                                                         [](const ArchiveSection&) {});
    if (head.outcome != ArchiveSectionsRead::Outcome::Read || !head.summary || head.summaryOffset != m_summaryOffset ||
        (m_summaryOffset + head.summary->size() >= to && to < size))
        return false;
    const uint32_t counter = ReadProfileInt(LineProfileLookup(*head.summary), "Summary", "counter", 0);
    const std::vector<int> written = WrittenSlots(Counter(), counter);
    if (written.empty())
        return false;

    // The rows replaced, in file order, and the slots appended, in the order written.
    std::vector<uint32_t> replaced;
    std::vector<int> appended;
    for (const int slot : written) {
        const long row = columns.RowOfSlot(slot);
        if (row >= 0)
            replaced.push_back(static_cast<uint32_t>(row));
        else
            appended.push_back(slot);
    }
    std::sort(replaced.begin(), replaced.end(),
              [&](uint32_t a, uint32_t b) { return columns.Offset(a) < columns.Offset(b); });

    const ArchiveSectionDecode decode =
        columns.Set() == ArchiveColumnSet::Query ? ArchiveSectionDecode::Info : ArchiveSectionDecode::None;
    int64_t delta = static_cast<int64_t>(head.summary->size()) - static_cast<int64_t>(m_summary->size());
    std::vector<std::pair<uint64_t, int64_t>> breaks{{m_summaryOffset, delta}};
    std::vector<ArchiveSectionCopy> copies;
    for (const uint32_t row : replaced) {
        const uint64_t offset = columns.Offset(row) + static_cast<uint64_t>(delta);
        std::optional<ArchiveSectionCopy> copy = SectionAt(fd, offset, columns.Length(row), size, decode);
        if (!copy || copy->slot != columns.Slot(row))
            return false;
        delta += static_cast<int64_t>(copy->length) - static_cast<int64_t>(columns.Length(row));
        breaks.emplace_back(columns.Offset(row), delta);
        copies.push_back(std::move(*copy));
    }

    // The newest read before and the oldest after the writes lie next to them and were not
    // written: a file put back from an older copy, whose counter passed for a station's,
    // holds other reads there.
    const auto shifted = [&](uint64_t offset) {
        const auto after = std::lower_bound(breaks.begin(), breaks.end(), offset,
                                            [](const auto& brk, uint64_t at) { return brk.first < at; });
        return offset + static_cast<uint64_t>(after == breaks.begin() ? 0 : std::prev(after)->second);
    };
    for (const int64_t neighbour : {int64_t{Counter()}, int64_t{NextArchiveSlot(counter, GetMaxCount())}}) {
        const long row = columns.RowOfSlot(static_cast<int>(neighbour));
        if (row < 0 || std::find(written.begin(), written.end(), neighbour) != written.end())
            continue;
        const std::optional<ArchiveSectionCopy> copy =
            SectionAt(fd, shifted(columns.Offset(row)), columns.Length(row), size, decode);
        if (!copy || copy->slot != neighbour || copy->length != columns.Length(row) ||
            !columns.Holds(static_cast<size_t>(row), copy->View()))
            return false;
    }

    // Appended sections follow the old end (after a line end the old file may have lacked),
    // one after another to the new end, exactly the slots written there.
    const uint64_t oldEnd = static_cast<uint64_t>(m_state.size) + static_cast<uint64_t>(delta);
    std::vector<ArchiveSectionCopy> added;
    if (!appended.empty()) {
        const ArchiveSectionsRead tail = ReadArchiveSections(fd, oldEnd, size, decode, [&](const ArchiveSection& section) {
            added.emplace_back().Take(section);
        });
        if (tail.outcome != ArchiveSectionsRead::Outcome::Read || added.size() != appended.size() ||
            added.front().offset > oldEnd + 2)
            return false;
        for (size_t i = 0; i < added.size(); ++i) {
            const uint64_t next = i + 1 < added.size() ? added[i + 1].offset : size;
            if (added[i].slot != appended[i] || added[i].offset + added[i].length != next)
                return false;
        }
    } else if (oldEnd != size) {
        return false;
    }

    m_shown.clear();
    m_columns.Shift(breaks);
    for (size_t i = 0; i < replaced.size(); ++i)
        m_columns.Replace(replaced[i], copies[i].View());
    for (const ArchiveSectionCopy& copy : added)
        m_columns.Add(copy.View());
    m_columns.Finish();
    m_summary = std::move(head.summary);
    m_known = FileStateOfOpen(fd) == state;
    m_state = state;
    return true;
}
