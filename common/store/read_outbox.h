// The station's outbox of reads for the server, in the station folder. Each read the
// station archives is copied, in archive order, into a file of its own in
// "store_outbox/" (named by a running number); "store_progress.txt" remembers the last
// slot copied. Both are written whole or not at all, so after a crash or a long outage
// the copying goes on where it stopped, and a read copied twice is the same read (the
// server stores it once). The folder, its files and the progress file are owner-only:
// they hold card text and photos. The copy is local and quick; it keeps reads that the ring of
// the archive would overwrite before the server is back.
#pragma once

#include "store_reads.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder of pending reads and the progress file, in the station folder (GBK).
std::string OutboxFolder(const std::string& stationDir);
std::string OutboxProgressPath(const std::string& stationDir);

// The bytes of one outbox file and back; nullopt for bytes that are not one.
std::string EncodeOutboxRead(const StoredRead& read);
std::optional<StoredRead> DecodeOutboxRead(std::string_view bytes);

// Copies the reads archived since the last call (whole ring when the progress file is
// missing or the ring has overtaken it) from the archive in savePath, a ring of maxCount
// slots. Returns how many were copied, or -1 when a file could not be written (what was
// copied before stays; the next call goes on from there).
int CaptureArchivedReads(const std::string& stationDir, const std::string& savePath, int maxCount);

// The outbox files waiting, oldest first (full GBK paths).
std::vector<std::string> PendingOutboxFiles(const std::string& stationDir);
