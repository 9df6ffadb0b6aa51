// Blanking slots of the archive: a slot whose read must go (a person's data erased, or a
// read older than the desk keeps reads) loses its "Info", "TimeStamp" and "Address" lines
// and its photo, and stays in the ring as a section without a card that every walk passes
// over to the reads after it. Every other byte of the index stays.
#pragma once

#include "platform/systime.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BlankedSlot {
    int slot = 0;
    std::string number; // GBK
};

// Blanks the slots whose number (GBK) and time record `blank` picks, in "persons.txt" of
// the save folder (which ends with '/'), under the profile layer's writer lock so that no
// archiving changes a slot under the edit, then deletes their photos. The slots blanked
// (none when nothing was picked), or nullopt when the index could not be written.
std::optional<std::vector<BlankedSlot>> BlankArchiveSlots(
    const std::string& savePath, const std::function<bool(const std::string& number, const SystemTime& stamp)>& blank);

// The reads older than keepDays whole days before today (by the date of their time record).
bool OlderThanDays(const SystemTime& stamp, const SystemTime& today, int keepDays);
