// The archive's names: which slot follows the counter, a slot's section name, and the photo
// file a slot's read keeps, named by its holder's ID number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The slot that follows the counter in a ring of maxCount slots (1 when it would leave
// the ring, and always 1 when maxCount is 0 or less).
int NextArchiveSlot(int64_t counter, int maxCount);

// The section name of a slot: "%05d".
std::string ArchiveSlotName(int slot);

// "P" + number + "_" + slot name + ".bmp" for an accepted ID number (17 digits and a digit,
// X or x; or three capital letters and 12 digits); "P_" + slot name + ".bmp" for any other
// number (empty, too long, or with characters a file name must not hold), so every read
// keeps its photo in the save folder; empty when the slot name is not all digits. No
// other name is ever built from them.
std::string ArchivePhotoFileName(std::string_view idNumber, std::string_view slotName);

// The photo's full path in the save folder (which ends with '/'), or empty as above.
std::string ArchivePhotoPath(std::string_view savePath, std::string_view idNumber, std::string_view slotName);

// The ID number of a 256-byte card text block, where its kind's layout puts it, as GBK;
// empty for a kind no layout has.
std::string IdNumberFromBaseMessage(const uint8_t* message);
