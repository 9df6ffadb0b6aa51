// The check character and birth date of an 18-character ID number.
#include "common/record/id_number.h"

#include <algorithm>

namespace {

constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr char kChecks[] = "10X98765432";
constexpr size_t kBirthOffset = 6;
constexpr size_t kBirthLength = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasFullIdShape(std::string_view number)
{
    if (number.size() != kFullIdNumberLength || !std::all_of(number.begin(), number.end() - 1, IsDigit))
        return false;
    const char last = number.back();
    return IsDigit(last) || last == 'X' || last == 'x';
}

} // namespace

char IdCheckCharacter(std::string_view first17Digits)
{
    int sum = 0;
    for (size_t i = 0; i < 17 && i < first17Digits.size(); ++i)
        sum += (first17Digits[i] - '0') * kWeights[i];
    return kChecks[sum % 11];
}

bool IdCheckCharacterMatches(std::string_view number)
{
    if (!HasFullIdShape(number))
        return false;
    const char last = number.back() == 'x' ? 'X' : number.back();
    return IdCheckCharacter(number.substr(0, 17)) == last;
}

std::string BirthDateOfIdNumber(std::string_view number)
{
    return HasFullIdShape(number) ? std::string(number.substr(kBirthOffset, kBirthLength)) : std::string();
}
