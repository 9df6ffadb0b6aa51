// A card's text fields as a person types them (UTF-8), checked and laid out as the
// card's 256-byte BaseMessage: UCS-2LE, each field filled up with blanks to its slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct CardFields {
    std::string name;      // up to 15 characters
    std::string sex;       // one character: "1" male, "2" female
    std::string nation;    // two digits: 01-56, 98
    std::string birth;     // YYYYMMDD
    std::string address;   // up to 35 characters
    std::string idNumber;  // 17 digits and a digit or X
    std::string issuer;    // up to 15 characters
    std::string validFrom; // YYYYMMDD
    std::string validTo;   // YYYYMMDD or 长期
};

constexpr int kBaseMessageBytes = 256;

struct BuiltMessage {
    std::array<uint8_t, kBaseMessageBytes> bytes{};
    std::string error; // empty when the fields were good; else names the first bad field
};

BuiltMessage BuildBaseMessage(const CardFields& fields);

// The GB 11643 check character ('0'-'9' or 'X') of the first 17 digits of an ID number.
char IdCheckCharacter(const std::string& first17Digits);
