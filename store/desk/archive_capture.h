// Copying the station's archived reads into the outbox, oldest first, in batches (one
// outbox file and one progress write per batch).
//
// The archive's index runs to tens of megabytes on a large ring, so it is read whole only
// when there is no other way: at the start, after the archive changed from outside, and
// when a copy failed. A walk then copies every read after the last one copied (the whole
// ring when the progress is lost or the ring has overtaken it) from that one reading of
// the index. Afterwards the station's own archiving tells of each read it adds
// (ArchiveAddition), and a read whose write began from the index state known here is copied
// from that alone. The index's state is looked at now and then: a state that no note
// explains means another program changed the archive, and it is walked again.
#pragma once

#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "platform/files.h"
#include "store/desk/read_outbox.h"

#include <optional>
#include <string>
#include <vector>

class ArchiveCapture {
public:
    // batchReads: the most reads in one outbox file.
    explicit ArchiveCapture(ReadOutbox& outbox, size_t batchReads = ReadBatch::kMaxReads);

    // The archive to follow: its save folder (GBK, ends with '/') and ring size. A change
    // walks the archive again.
    void Follow(const std::string& savePath, int maxCount);
    // Reads the station has just archived, in the order archived.
    void Noted(std::vector<ArchiveAddition> reads);
    // Walks the archive again at the next step (notes were lost on the way).
    void WalkAgain() { m_known.reset(); }
    // Looks at the index's state (one stat). A state that differs from the one known here
    // at two looks in a row, with no note between to explain it, means the archive changed
    // from outside: the next step walks it again. True when such a state waits for its
    // second look (a note of the station's own write may be on its way).
    bool LookForOutsideChange();

    // Copies the next batch that is due: of a walk, or of the noted reads. False when a
    // file could not be written; the reads are then copied from the archive later.
    bool Step();
    // A batch is due: a walk is under way or due, or noted reads wait.
    bool Busy() const;
    // How many times the whole index has been read.
    int Walks() const { return m_walks; }

private:
    struct Walk {
        ArchiveScan archive;
        std::optional<FileState> state; // the state of the index read, when it held still
        int next = 0;                   // the next slot to copy; 0 when done
        int counter = 0;
        int stepsLeft = 0;
    };

    void StartWalk();
    bool WalkStep();
    bool NotesStep();
    std::string IndexPath() const { return m_savePath + "persons.txt"; }

    ReadOutbox& m_outbox;
    const size_t m_batchReads;
    std::string m_savePath;
    int m_ring = 1;
    std::optional<Walk> m_walk;
    // The index state the outbox and its progress stand for; none: walk again.
    std::optional<FileState> m_known;
    std::optional<FileState> m_unexplained; // a state seen at the last look that nothing explained
    std::vector<ArchiveAddition> m_notes;
    int m_walks = 0;
};
