// The figures of the reads in a desk's archive "persons.txt" for the 统计 view, counted on
// the kept columns of the archive (KeptArchive, the viewer's own: a look at the counter
// while nothing changed) in the query's counting order (slot 1 up to MaxCount, ending at
// the first empty slot), each read of the period's days by its day, its hour, its card
// kind and, for the cards that name one, its nationality. The archive is one station's
// and records neither blacklist hits nor doubted times. A read whose time stamp names no
// real day and hour counts nowhere.
#pragma once

#include "common/files/kept_archive.h"
#include "common/record/read_figures.h"

#include <optional>
#include <string>

// stationLabel (UTF-8) names the archive's station in the per-station figure. No archive
// gives figures of no reads; nullopt when the file is there but cannot be read.
std::optional<ReadFigures> ArchiveFigures(KeptArchive& kept, const std::string& gbkArchivePath, Day first, Day last,
                                          const std::string& stationLabel);
