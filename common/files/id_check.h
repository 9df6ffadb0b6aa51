// The form check of a typed ID number: seventeen ASCII digits and a final digit or
// upper-case X (resident cards, residence permits, the foreigner's card of 2023), or three
// capital letters and twelve digits (the foreigner's card of 2017). The manager also
// checks the check character of an 18-character number (the viewer does not: it must find
// the reads of a card whose number is wrong); neither checks the birth date or region.
#pragma once

#include <string>
#include <string_view>

// The outcome of a check: the accepted number (GBK, or empty) and the message to show
// (GBK, empty when there is nothing to say).
struct IdCheckResult {
    std::string number;
    std::string message;

    bool accepted() const { return message.empty(); }
};

// True when the text is exactly 18 bytes, 17 digits and a digit or an upper-case X, or
// exactly 15 bytes, three capital letters and 12 digits.
bool IsAcceptedIdNumber(std::string_view number);

// True for the two lengths an ID number may have, 18 and 15 bytes.
bool IsIdNumberLength(size_t length);

// The blacklist manager's check: a number is required; the text is taken as typed, only
// its 18th character is upper-cased (a typed x becomes X), or the letters of a 15-byte one;
// an 18-character number must end in its check character ("身份证号码校验位错误").
IdCheckResult CheckIdNumber(std::string_view typed);

// The record viewer's check: the whole text is upper-cased and trailing white space
// trimmed; an empty box is accepted and means "no number given".
IdCheckResult CheckIdNumberFilter(std::string_view typed);
