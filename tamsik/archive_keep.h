// The station's own retention ([Privacy] KeepDays): archived reads older than that many
// days are blanked (their slots stay in the ring, empty, and their photos go), at start
// and once a day after.
#pragma once

#include "platform/systime.h"

class ArchiveKeeper {
public:
    explicit ArchiveKeeper(int keepDays) : m_keepDays(keepDays) {}
    // Blanks the old reads in the save folder when today has not been looked at yet.
    void Tick(const SystemTime& now);

private:
    const int m_keepDays;
    int m_lastDay = 0; // YYYYMMDD of the last look
};
