// The Chinese name of the country a foreigner's card gives as its nationality, by the
// card's code: three capital letters (the 2017 card) or three digits (the 2023 card).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct CountryName {
    const char* letters; // "DEU"
    const char* digits;  // "276"
    const char* name;    // UTF-8, "德国"
};

// The table itself (country_table.cpp), in the order of the letter codes.
extern const CountryName kCountryNames[];
extern const size_t kCountryNameCount;

// The Chinese name (UTF-8) of a letter or digit code, or null for a code the table lacks.
const char* CountryNameOfCode(std::string_view code);

// What the card face, the viewer and the export show for a record's nationality (GBK):
// the Chinese name, or the code itself when the table lacks it.
std::string NationalityText(const char* gbkCode);
