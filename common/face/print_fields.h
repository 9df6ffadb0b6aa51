// The ten texts a printed card carries, taken from the identity record.
#pragma once

#include "common/record/identity_record.h"

#include <array>
#include <string>

enum PrintFieldIndex {
    PrintName, PrintSex, PrintNation, PrintBirthYear, PrintBirthMonth, PrintBirthDay,
    PrintAddress, PrintIssuer, PrintValidPeriod, PrintIdNumber, kPrintFieldCount
};

// GBK texts in the order of PrintFieldIndex.
using PrintFields = std::array<std::string, kPrintFieldCount>;

// A name of exactly two double-byte characters gets a blank between them; the birth date
// "YYYY年MM月DD日" is cut into year (bytes 0-3), month (6-7) and day (10-11).
PrintFields BuildPrintFields(const IdentityRecord& record);
