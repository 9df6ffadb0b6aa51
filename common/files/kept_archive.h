// The archive index as a companion keeps it between operations: the columns of its slots
// and the state of the file they describe (which file it is, its size and time of writing,
// and its "Summary" section with the counter). Each operation first asks Refresh, which
// costs an open, a stat and a read of the counter while nothing changed; after a station's writes
// it reads only the sections they changed where the ring allows it, otherwise the whole
// file again. The rows an operation shows are read again from the file by their places.
#pragma once

#include "common/files/archive_columns.h"
#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

class KeptArchive {
public:
    explicit KeptArchive(ArchiveColumnSet set);
    ~KeptArchive();
    KeptArchive(const KeptArchive&) = delete;
    KeptArchive& operator=(const KeptArchive&) = delete;

    enum class Look {
        Unchanged, // nothing read but the counter
        Updated,   // the sections a station wrote were read again
        Reloaded,  // the whole file was read
        Missing,   // no file: no slots
        Failed,    // the file could not be read: no slots
        Stopped,   // progress said stop during a whole read: no slots
    };
    // Bytes read so far of a whole read, and the file's size; false stops the read.
    using Progress = std::function<bool(uint64_t done, uint64_t total)>;

    // Brings the columns to the state of the file at gbkPath, and holds that file open for
    // ReadRows until Release.
    Look Refresh(const std::string& gbkPath, const Progress& progress = {});
    // Lets the file go at the end of an operation. A file held open past its replacement
    // would be freed, all its pages, only when this program closes it: by the station's
    // rename, as it always was, when nobody holds it.
    void Release();

    const ArchiveColumns& Columns() const { return m_columns; }
    // "counter" of "Summary" as the profile functions read it (0 when missing).
    uint32_t Counter() const;

    // Reads the sections of these rows again from the file Refresh looked at, card texts
    // decoded, and hands each to visit with its index in rows, in no set order. False when
    // the file no longer holds them all where the columns say (it was rewritten in place
    // since, and wants another Refresh): what was visited then counts for nothing. The
    // sections of the rows shown last are kept (with keep), as a database keeps the pages
    // it read last: a page turned to and back, or a query asked again, reads nothing.
    bool ReadRows(std::span<const uint32_t> rows, const std::function<void(size_t, const ArchiveSection&)>& visit,
                  bool keep = true);

private:
    Look Reload(int fd, const FileState& state, const Progress& progress);
    // The station's writes since the kept state, read alone; false when the change is
    // anything else (the columns are then as they were).
    bool Update(int fd, const FileState& state);
    bool SummaryUnchanged(int fd) const;
    void Forget();

    ArchiveColumns m_columns;
    // Sections read for rows shown, by row; emptied whenever the columns change, and when full.
    std::unordered_map<uint32_t, ArchiveSectionCopy> m_shown;
    int m_fd = -1;              // the file looked at last, for ReadRows, until Release
    bool m_known = false;       // whether the columns describe m_state
    FileState m_state;
    std::optional<std::string> m_summary;
    uint64_t m_summaryOffset = 0;
};

// An operation on the kept archive: its file is let go when the operation's scope ends.
struct ArchiveOperation {
    KeptArchive& kept;
    ~ArchiveOperation() { kept.Release(); }
};
