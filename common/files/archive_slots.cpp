// Slot and photo names of the archive.
#include "common/files/archive_slots.h"

#include "common/files/id_check.h"
#include "common/record/identity_record.h"

#include <algorithm>
#include <cstdio>

namespace {

bool AllDigits(std::string_view text)
{
    // The empty test is needed because all_of is true for an empty range, which would let an empty
    // slot name through.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A card may carry its check character as a lower-case "x"; it names a photo as given.
bool IsPhotoNumber(std::string_view number)
{
    if (number.empty() || number.back() != 'x')
        return IsAcceptedIdNumber(number);
    // Only this copy is changed for the test; the file name keeps the lower-case x.
    std::string upper(number);
    upper.back() = 'X';
    return IsAcceptedIdNumber(upper);
}

} // namespace

int NextArchiveSlot(int64_t counter, int maxCount)
{
    // The sum is 64-bit, so a counter of 2147483647 does not overflow: with maxCount 5, counter 4
    // gives 5 and counter 5 gives 6, which wraps to 1.
    const int64_t next = counter + 1;
    return next < 1 || next > maxCount ? 1 : static_cast<int>(next);
}

std::string ArchiveSlotName(int slot)
{
    // Five digits is a minimum width, so 100000 keeps six; the longest int, -2147483648, still
    // fits with its terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%05d", slot);
    return name;
}

std::string ArchivePhotoFileName(std::string_view idNumber, std::string_view slotName)
{
    if (!AllDigits(slotName))
        return std::string();
    const std::string_view number = IsPhotoNumber(idNumber) ? idNumber : std::string_view();
    return "P" + std::string(number) + "_" + std::string(slotName) + ".bmp";
}

std::string ArchivePhotoPath(std::string_view savePath, std::string_view idNumber, std::string_view slotName)
{
    const std::string name = ArchivePhotoFileName(idNumber, slotName);
    // An empty name is returned alone, or the result would be the folder's own path.
    return name.empty() ? name : std::string(savePath) + name;
}

std::string IdNumberFromBaseMessage(const uint8_t* message)
{
    return IdNumberOfMessage(message);
}
