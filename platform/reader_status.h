// The status a reader answers with (SW3 of its answer frame): the known codes as values,
// and the operator's words for each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ReaderStatus : uint8_t {
    Success = 0x90,
    CardFound = 0x9F,
    ChecksumError = 0x10,
    LengthError = 0x11,
    CommandError = 0x21,
    UnknownError = 0x24,
    CardRefusedModule = 0x31, // the card did not authenticate the module
    ModuleRefusedCard = 0x32, // the module did not authenticate the card
    VerificationError = 0x33,
    WrongCardType = 0x40,
    ReadFailed = 0x41,
    RandomNumberFailed = 0x47,
    SelfTestFailed = 0x60,
    ModuleNotAuthorised = 0x66,
    FindFailed = 0x80,
    SelectFailed = 0x81,
    NoContent = 0x91, // for example no added address on the card
};

// Every known status, in the order above.
std::vector<ReaderStatus> KnownReaderStatuses();

// The status of an SW3 byte; nothing for a code the readers do not use.
std::optional<ReaderStatus> ReaderStatusOf(uint8_t sw3);

// The status in a few Chinese words (UTF-8); an unknown code as "未知状态 0xNN".
std::string ReaderStatusText(uint8_t sw3);
