// The checks a desk makes on the card in its hand, on the card's own text: expired, not
// yet valid, a minor holder, and an ID number whose birth date or check character
// disagrees with the card's birth-date field. Each can be switched on or off ([Checks] in
// "Vossa.ini"); what a read raised is kept in the archive beside the read, as words.
#pragma once

#include "platform/systime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// In the order their notices come.
enum class CardCheck {
    Expired,        // the validity ended before the day of the read (长期 never ends)
    NotYetValid,    // the validity starts after the day of the read
    Minor,          // under 18 on the day of the read, from the birth date
    NumberMismatch, // the number's birth date or check character disagrees with the card
    BadDate,        // a date a switched-on check needs holds something that is no date
};

struct CardCheckSwitches {
    bool expired = true;
    bool notYetValid = true;
    bool minor = false;
    bool numberMismatch = true;
};

// What the switched-on checks find on a 256-byte card text block on the given day, in
// notice order; nothing for a kind no layout has.
std::vector<CardCheck> CheckCard(const uint8_t* message, const CardCheckSwitches& switches, const SystemTime& day);

// The notice the station shows for a finding (UTF-8).
const char* CardCheckNotice(CardCheck check);

// The findings as the archive keeps them: words joined by blanks ("expired minor"), and
// back; unknown words are passed over.
std::string CardCheckWords(const std::vector<CardCheck>& checks);
std::vector<CardCheck> CardChecksOfWords(std::string_view words);

// What the viewer shows for the archive's words (UTF-8): the short names joined by "、"
// ("已过期、未成年"); empty for none.
std::string CardCheckShortNames(std::string_view words);

// The checks the viewer filters on, in order, with their short names (UTF-8).
struct CardCheckName {
    CardCheck check;
    const char* word;
    const char* shortName;
};
const std::vector<CardCheckName>& CardCheckNames();
