// The archive the loaded settings name, as the station hands it to the archive writer.
#pragma once

#include "archive.h"
#include "settings.h"

inline ArchivePlace SettingsArchive(std::chrono::milliseconds repairAfter = kArchiveRepairAfter)
{
    return {GetSavePath(), GetMaxCount(), repairAfter};
}
