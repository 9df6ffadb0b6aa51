// The archive the loaded settings name, as the station hands it to the archive writer.
#pragma once

#include "common/files/archive.h"
#include "common/record/settings.h"

inline ArchivePlace SettingsArchive(std::chrono::milliseconds repairAfter = kArchiveRepairAfter)
{
    return {GetSavePath(), GetMaxCount(), repairAfter};
}
