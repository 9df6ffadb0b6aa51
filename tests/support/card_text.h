// A 256-byte card text block that carries only an ID number (ASCII, stored as UCS-2LE at
// its offset), for tests of the archive.
#pragma once

#include "common/record/identity_record.h"

#include <string>
#include <string_view>

inline std::string CardTextWithNumber(std::string_view idNumber)
{
    std::string message(kBaseMessageSize, '\0');
    for (size_t i = 0; i < idNumber.size() && i < kIdNumberChars; ++i)
        message[kIdNumberOffset + 2 * i] = idNumber[i];
    return message;
}
