// What an 18-character ID number says of itself (GB 11643: the resident card, the
// residence permit and the foreigner's card of 2023): its check character and the birth
// date at characters 7 to 14. The 15-character number of the 2017 foreigner's card has
// neither that anyone here can rely on.
#pragma once

#include <string>
#include <string_view>

constexpr size_t kFullIdNumberLength = 18;

// The check character ('0'-'9' or 'X') of the first 17 digits of a number.
char IdCheckCharacter(std::string_view first17Digits);

// True when the number is 17 digits and a final character that is their check character
// (a lower-case x counts as X).
bool IdCheckCharacterMatches(std::string_view number);

// The birth date "YYYYMMDD" an 18-character number of 17 digits and a digit or X carries;
// empty for any other text.
std::string BirthDateOfIdNumber(std::string_view number);
