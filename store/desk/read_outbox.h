// The station's outbox of reads for the server, in the station folder: files in
// "store_outbox/" named by a running number, each holding a batch of reads in archive
// order, and "store_progress.txt", which remembers the last archive slot copied. Both are
// written whole or not at all, so after a crash or a long outage the copying goes on where
// it stopped; a crash between a file and the progress copies a batch again, which is
// harmless (the server stores a read once). A new file always takes a number above every
// waiting one, so no file ever takes the place of one still to be sent. The folder, its
// files and the progress file are owner-only: they hold card text and photos.
//
// One ReadOutbox object is the folder's only writer while it lives: it lists the folder
// once and keeps the list of waiting files itself, so nothing is listed again at every
// look.
#pragma once

#include "store/data/store_reads.h"

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The folder of waiting reads and the progress file, in the station folder (GBK).
std::string OutboxFolder(const std::string& stationDir);
std::string OutboxProgressPath(const std::string& stationDir);

// The bytes of one outbox file and back; nullopt for bytes that are not one. A file of
// one read in the form earlier versions wrote decodes as a batch of one.
std::string EncodeOutboxReads(std::span<const StoredRead> reads);
std::optional<std::vector<StoredRead>> DecodeOutboxReads(std::string_view bytes);

// How far the archive has been copied: the last slot copied and its time record (to tell
// whether the ring has since overwritten it).
struct OutboxProgress {
    int slot = 0;
    std::string stamp;
};

class ReadOutbox {
public:
    struct File {
        std::string path; // GBK
        int reads = 0;
        long long bytes = 0;
    };

    // Lists the files waiting in the station folder's outbox and loads the progress.
    explicit ReadOutbox(std::string stationDir);

    // Oldest first.
    const std::deque<File>& Waiting() const { return m_waiting; }
    int WaitingReads() const { return m_waitingReads; }
    // nullopt when nothing was copied yet or the progress file was lost (or damaged).
    const std::optional<OutboxProgress>& Progress() const { return m_progress; }

    // Writes the reads as the next file, then the progress. False when a file could not be
    // written; the reads are then copied again later.
    bool Add(std::span<const StoredRead> reads, const OutboxProgress& progress);

    // The oldest waiting file is done with: sent, so it goes; or holding reads the server
    // refused for their own data, which stay beside it as "<file>.refused" for a person to
    // look at (all of its reads refused: the file itself is renamed).
    void Sent();
    void Refused(std::span<const StoredRead> refused, bool all);
    // Takes the reads that unwanted picks out of their files, waiting or refused (each file
    // rewritten whole, or removed when nothing is left in it; one no one can make out stays
    // as it is); how many went, or nullopt when a file could not be read or written (it is
    // then as it was).
    std::optional<int> Drop(const std::function<bool(const StoredRead&)>& unwanted);

private:
    const std::string m_stationDir;
    std::deque<File> m_waiting;
    int m_waitingReads = 0;
    std::optional<OutboxProgress> m_progress;
    long long m_next = 1; // the next file's number
};
