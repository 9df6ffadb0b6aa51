// Walks and notes into the outbox.
#include "store/desk/archive_capture.h"

#include "store/data/archived_slot.h"
#include "common/files/archive_slots.h"

#include <algorithm>

namespace {

std::string SlotStamp(const ArchiveScan& archive, int slot)
{
    SystemTime time{};
    if (!archive.ReadTimeStamp(slot, time))
        return std::string();
    return std::string(reinterpret_cast<const char*>(&time), sizeof time);
}

StoredRead ReadOfNote(const ArchiveAddition& note)
{
    StoredRead read;
    read.stamp.assign(reinterpret_cast<const char*>(&note.stamp), sizeof note.stamp);
    read.baseMessage = note.message;
    read.photo = note.photo;
    read.checks = note.checks;
    return read;
}

} // namespace

ArchiveCapture::ArchiveCapture(ReadOutbox& outbox, size_t batchReads) : m_outbox(outbox), m_batchReads(batchReads)
{
}

void ArchiveCapture::Follow(const std::string& savePath, int maxCount)
{
    const int ring = std::max(maxCount, 1);
    if (savePath == m_savePath && ring == m_ring)
        return;
    m_savePath = savePath;
    m_ring = ring;
    m_walk.reset();
    m_known.reset();
}

void ArchiveCapture::Noted(std::vector<ArchiveAddition> reads)
{
    for (ArchiveAddition& read : reads)
        m_notes.push_back(std::move(read));
}

bool ArchiveCapture::LookForOutsideChange()
{
    // Pending notes or a walk will settle the state themselves.
    if (!m_known || m_walk || !m_notes.empty()) {
        m_unexplained.reset();
        return false;
    }
    const FileState now = FileStateOf(IndexPath());
    if (now == *m_known)
        m_unexplained.reset();
    else if (m_unexplained == now)
        m_known.reset();
    else
        m_unexplained = now;
    return m_unexplained.has_value() && m_known;
}

bool ArchiveCapture::Busy() const { return m_walk || !m_known || !m_notes.empty(); }

bool ArchiveCapture::Step()
{
    if (!m_walk && !m_known)
        StartWalk();
    const bool copied = m_walk ? WalkStep() : NotesStep();
    if (!copied) {
        m_walk.reset();
        m_known.reset();
    }
    return copied;
}

// The notes so far are all in what is read now.
void ArchiveCapture::StartWalk()
{
    ++m_walks;
    m_notes.clear();
    m_unexplained.reset();
    FileContents index = ReadWholeFile(IndexPath());
    std::optional<FileState> state;
    if (index.state == FileContents::State::Missing || (index.state == FileContents::State::Read && index.steady))
        state = index.file;
    Walk walk{ArchiveScan(std::move(index.bytes)), state};
    const ArchiveScan& archive = walk.archive;
    walk.counter = static_cast<int>(archive.Counter());
    walk.stepsLeft = m_ring;
    // Normally the walk starts after the last slot copied. Without progress, or when the
    // last slot copied has since been overwritten, the whole ring is copied, oldest first.
    const std::optional<OutboxProgress>& progress = m_outbox.Progress();
    // The last slot copied still holds the read copied from it.
    const bool progressHolds = progress && progress->slot > 0 && SlotStamp(archive, progress->slot) == progress->stamp;
    if (walk.counter <= 0 || (progressHolds && progress->slot == walk.counter))
        walk.next = 0;
    else if (progressHolds)
        walk.next = NextArchiveSlot(progress->slot, m_ring);
    else if (progress && progress->slot == 0)
        walk.next = 1;
    else
        walk.next = NextArchiveSlot(walk.counter, m_ring);
    m_walk = std::move(walk);
}

bool ArchiveCapture::WalkStep()
{
    Walk& walk = *m_walk;
    ReadBatch batch(m_batchReads);
    OutboxProgress last;
    while (walk.next != 0 && !batch.full()) {
        const int slot = walk.next;
        if (std::optional<StoredRead> read = ReadArchivedSlot(walk.archive, m_savePath, slot)) {
            last = {slot, read->stamp};
            batch.add(std::move(*read));
        }
        walk.next = slot == walk.counter || --walk.stepsLeft == 0 ? 0 : NextArchiveSlot(slot, m_ring);
    }
    if (!m_outbox.Add(batch.reads(), last))
        return false;
    // An index that did not hold still while read counts as changed from outside: a later
    // look walks it again.
    if (walk.next == 0) {
        m_known = walk.state.value_or(FileState{});
        m_walk.reset();
    }
    return true;
}

bool ArchiveCapture::NotesStep()
{
    ReadBatch batch(m_batchReads);
    OutboxProgress last;
    FileState known = *m_known;
    size_t used = 0;
    for (; used < m_notes.size() && !batch.full(); ++used) {
        const ArchiveAddition& note = m_notes[used];
        // Already in the index as last walked.
        if (note.indexAfter == known)
            continue;
        // The index changed between what is known here and this write: walk it.
        if (note.indexBefore != known) {
            m_known.reset();
            m_notes.clear();
            return true;
        }
        batch.add(ReadOfNote(note));
        last = {note.slot, batch.reads().back().stamp};
        known = note.indexAfter;
    }
    m_notes.erase(m_notes.begin(), m_notes.begin() + static_cast<std::ptrdiff_t>(used));
    if (!m_outbox.Add(batch.reads(), last))
        return false;
    m_known = known;
    return true;
}
