// The settings the worker reads at its start, set for one test: a serial port (or a USB
// one), the save folder, auto-save, a silent beep, a ring of 100 slots and no card checks
// (the tests that want them switch them on).
#pragma once

#include "common/record/settings.h"

#include <string>

inline void UseWorkerSettings(int portType, int portIndex, int autoSave, const std::string& savePath)
{
    SetPortType(portType);
    SetPortNumber(portIndex);
    SetAutoSave(autoSave);
    SetSound(0);
    SetMaxCount(100);
    SetSavePath(savePath.c_str());
    SetCardChecks({false, false, false, false});
}
