// The kept archive: the cheap look at the file, the whole read, and the rows read again.
#include "common/files/kept_archive.h"

#include "common/files/archive_columns_read.h"

#include "platform/gbk.h"
#include "platform/profile_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Rows whose sections lie closer than this are read in one piece.
constexpr uint64_t kJoinGap = 4096;
// The sections of rows shown that are kept: a few pages' worth, under 2 MiB.
constexpr size_t kShownSections = 2048;

bool ReadExactly(int fd, uint64_t offset, char* buffer, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

KeptArchive::KeptArchive(ArchiveColumnSet set) : m_columns(set) {}

KeptArchive::~KeptArchive() { Release(); }

void KeptArchive::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

uint32_t KeptArchive::Counter() const
{
    return m_summary ? ReadProfileInt(LineProfileLookup(*m_summary), "Summary", "counter", 0) : 0;
}

void KeptArchive::Forget()
{
    m_columns.Clear();
    m_shown.clear();
    m_known = false;
    m_state = {};
    m_summary.reset();
    m_summaryOffset = 0;
}

KeptArchive::Look KeptArchive::Refresh(const std::string& gbkPath, const Progress& progress)
{
    const int fd = open(PathFromGbk(gbkPath).c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    Release();
    m_fd = fd;
    if (fd < 0) {
        Forget();
        return openError == ENOENT ? Look::Missing : Look::Failed;
    }
    const FileState state = FileStateOfOpen(fd);
    if (m_known && state == m_state && SummaryUnchanged(fd))
        return Look::Unchanged;
    if (m_known && Update(fd, state))
        return Look::Updated;
    return Reload(fd, state, progress);
}

// The counter lives in "Summary": a station's write changes it, whatever the file's times say.
bool KeptArchive::SummaryUnchanged(int fd) const
{
    if (!m_summary)
        return true;
    std::string now(m_summary->size(), '\0');
    return ReadExactly(fd, m_summaryOffset, now.data(), now.size()) && now == *m_summary;
}

KeptArchive::Look KeptArchive::Reload(int fd, const FileState& state, const Progress& progress)
{
    Forget();
    const auto total = static_cast<uint64_t>(std::max<int64_t>(state.size, 0));
    ArchiveColumnsRead read = ReadArchiveColumns(
        fd, total, m_columns.Set(),
        progress ? std::function<bool(uint64_t)>([&](uint64_t done) { return progress(done, total); })
                 : std::function<bool(uint64_t)>());
    if (read.outcome != ArchiveSectionsRead::Outcome::Read)
        return read.outcome == ArchiveSectionsRead::Outcome::Stopped ? Look::Stopped : Look::Failed;
    m_columns = std::move(read.columns);
    m_summary = std::move(read.summary);
    m_summaryOffset = read.summaryOffset;
    // A file rewritten in place while it was read may have given a fragment: what was read
    // is shown, and the next look reads the file again.
    const FileState after = FileStateOfOpen(fd);
    m_known = after == state && static_cast<int64_t>(read.end) == state.size;
    m_state = state;
    return Look::Reloaded;
}

bool KeptArchive::ReadRows(std::span<const uint32_t> rows,
                           const std::function<void(size_t, const ArchiveSection&)>& visit, bool keep)
{
    if (m_fd < 0)
        return rows.empty();
    std::vector<bool> found(rows.size());
    std::vector<size_t> byPlace;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (const auto kept = m_shown.find(rows[i]); kept != m_shown.end()) {
            found[i] = true;
            visit(i, kept->second.View());
        } else {
            byPlace.push_back(i);
        }
    }
    std::sort(byPlace.begin(), byPlace.end(),
              [&](size_t a, size_t b) { return m_columns.Offset(rows[a]) < m_columns.Offset(rows[b]); });
    if (keep && m_shown.size() + byPlace.size() > kShownSections)
        m_shown.clear();
    for (size_t first = 0; first < byPlace.size();) {
        // A run of rows whose sections lie close together is read in one piece.
        size_t last = first;
        uint64_t end = m_columns.Offset(rows[byPlace[first]]) + m_columns.Length(rows[byPlace[first]]);
        while (last + 1 < byPlace.size() && m_columns.Offset(rows[byPlace[last + 1]]) <= end + kJoinGap) {
            ++last;
            end = std::max(end, m_columns.Offset(rows[byPlace[last]]) + m_columns.Length(rows[byPlace[last]]));
        }
        size_t next = first;
        const auto take = [&](const ArchiveSection& section) {
            while (next <= last && m_columns.Offset(rows[byPlace[next]]) < section.offset)
                ++next;
            for (size_t at = next; at <= last && m_columns.Offset(rows[byPlace[at]]) == section.offset; ++at) {
                const size_t i = byPlace[at];
                if (m_columns.Slot(rows[i]) != section.slot || m_columns.Length(rows[i]) != section.length)
                    continue;
                found[i] = true;
                visit(i, section);
                if (keep)
                    m_shown[rows[i]].Take(section, false);
            }
        };
        const ArchiveSectionsRead read = ReadArchiveSections(m_fd, m_columns.Offset(rows[byPlace[first]]), end,
                                                             ArchiveSectionDecode::Info, take);
        if (read.outcome != ArchiveSectionsRead::Outcome::Read) {
            m_shown.clear();
            return false;
        }
        first = last + 1;
    }
    // The sections must be where and as long as the columns say, in the file looked at.
    const bool whole = std::all_of(found.begin(), found.end(), [](bool f) { return f; }) &&
                       (!m_known || byPlace.empty() || FileStateOfOpen(m_fd) == m_state);
    if (!whole)
        m_shown.clear();
    return whole;
}
