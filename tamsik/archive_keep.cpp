// The station's daily blanking of old reads.
#include "tamsik/archive_keep.h"

#include "common/files/archive_blank.h"
#include "common/record/settings.h"

#include <cstdio>

void ArchiveKeeper::Tick(const SystemTime& now)
{
    const int today = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
    if (m_keepDays <= 0 || today == m_lastDay)
        return;
    const auto blanked = BlankArchiveSlots(GetSavePath(), [&](const std::string&, const SystemTime& stamp) {
        return OlderThanDays(stamp, now, m_keepDays);
    });
    // Once a day either way: a look that failed (the index not writable) is said once and
    // tried again tomorrow.
    m_lastDay = today;
    if (!blanked) {
        std::fprintf(stderr, "tamsik: the archive's reads older than %d days could not be blanked\n", m_keepDays);
        return;
    }
    if (!blanked->empty())
        std::fprintf(stderr, "tamsik: %zu archived reads older than %d days blanked\n", blanked->size(), m_keepDays);
}
