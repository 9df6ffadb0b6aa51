// The figures of the reads in a desk's archive "persons.txt" for the 统计 view: one walk
// over the slots as the query's counting pass goes (from slot 1 up to MaxCount, ending
// at the first empty slot), each read of the period's days counted by its day, its hour,
// its card kind and, for the cards that name one, its nationality. The archive is one
// station's and records neither blacklist hits nor doubted times. A read whose time
// stamp names no real day and hour counts nowhere.
#pragma once

#include "common/record/read_figures.h"

#include <string>

// stationLabel (UTF-8) names the archive's station in the per-station figure.
ReadFigures ArchiveFigures(const std::string& gbkArchivePath, Day first, Day last, const std::string& stationLabel);
