// A card's text fields as a person types them (UTF-8), checked and laid out as the
// card's 256-byte BaseMessage by its kind's built-in layout: UCS-2LE, each field filled
// up with blanks to its slot, the kind character at byte 248.
#pragma once

#include "common/record/id_number.h"

#include <array>
#include <cstdint>
#include <string>

struct CardFields {
    std::string name;      // up to 15 characters (a foreigner's card: the Chinese name, may be empty)
    std::string sex;       // one character: "1" male, "2" female
    std::string nation;    // two digits: 01-56, 98 (resident card only)
    std::string birth;     // YYYYMMDD
    std::string address;   // up to 35 characters
    std::string idNumber;  // 17 digits and a digit or X; a 2017 foreigner's card: 3 capitals and 12 digits
    std::string issuer;    // up to 15 characters
    std::string validFrom; // YYYYMMDD
    std::string validTo;   // YYYYMMDD or 长期
    // The kind character: " " resident card, "J" residence permit, "I" foreigner's card
    // (2017), "Y" foreigner's card (2023), and the fields only those kinds carry (with
    // initializers, so that a resident card's fields can be given alone in braces).
    std::string kind = " ";
    std::string englishName{}; // I: up to 60 capital letters, blanks and commas
    std::string nationality{}; // I: three capital letters
    std::string passNumber{};  // J: up to 9 characters
    std::string issueCount{};  // J: two digits
    std::string cardVersion{}; // I: two digits
    std::string issuerCode{};  // I: four characters
};

constexpr int kBaseMessageBytes = 256;

struct BuiltMessage {
    std::array<uint8_t, kBaseMessageBytes> bytes{};
    std::string error; // empty when the fields were good; else names the first bad field
};

BuiltMessage BuildBaseMessage(const CardFields& fields);
