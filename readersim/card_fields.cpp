// Field checks and the BaseMessage layout (offsets in characters of two bytes each).
#include "card_fields.h"

#include "gbk.h"

#include <algorithm>

namespace {

struct Slot {
    const char* label;
    std::string CardFields::*field;
    int offsetChars;
    int maxChars;
};

constexpr Slot kSlots[] = {
    {"name", &CardFields::name, 0, 15},          {"sex", &CardFields::sex, 15, 1},
    {"nation", &CardFields::nation, 16, 2},      {"birth", &CardFields::birth, 18, 8},
    {"address", &CardFields::address, 26, 35},   {"id", &CardFields::idNumber, 61, 18},
    {"issuer", &CardFields::issuer, 79, 15},     {"valid-from", &CardFields::validFrom, 94, 8},
    {"valid-to", &CardFields::validTo, 102, 8},
};
constexpr int kTotalChars = kBaseMessageBytes / 2;
constexpr char16_t kFiller = u' ';

bool AllDigits(const std::string& s, size_t count)
{
    return s.size() == count && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIdNumberShape(const std::string& s)
{
    return s.size() == 18 && AllDigits(s.substr(0, 17), 17) &&
           ((s[17] >= '0' && s[17] <= '9') || s[17] == 'X');
}

// The first field whose form is wrong, or empty.
std::string FormError(const CardFields& f)
{
    if (f.name.empty())
        return "name: must not be empty";
    if (f.sex.size() != 1)
        return "sex: one character, 1 (male) or 2 (female)";
    if (!AllDigits(f.nation, 2))
        return "nation: two digits, 01 to 56 or 98";
    if (!AllDigits(f.birth, 8))
        return "birth: eight digits, YYYYMMDD";
    if (!IsIdNumberShape(f.idNumber))
        return "id: 17 digits and a final digit or X";
    if (!AllDigits(f.validFrom, 8))
        return "valid-from: eight digits, YYYYMMDD";
    if (!AllDigits(f.validTo, 8) && f.validTo != "长期")
        return "valid-to: eight digits, YYYYMMDD, or 长期";
    return {};
}

} // namespace

BuiltMessage BuildBaseMessage(const CardFields& fields)
{
    BuiltMessage built;
    built.error = FormError(fields);
    if (!built.error.empty())
        return built;
    std::u16string text(kTotalChars, kFiller);
    for (const Slot& slot : kSlots) {
        const std::u16string value = Ucs2FromUtf8(fields.*slot.field);
        const bool outsideUcs2 = std::any_of(value.begin(), value.end(),
                                             [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
        if (outsideUcs2 || value.size() > size_t(slot.maxChars)) {
            built.error = std::string(slot.label) + ": at most " + std::to_string(slot.maxChars) +
                          " characters of the basic plane";
            return built;
        }
        std::copy(value.begin(), value.end(), text.begin() + slot.offsetChars);
    }
    for (int i = 0; i < kTotalChars; ++i) {
        built.bytes[size_t(i) * 2] = static_cast<uint8_t>(text[size_t(i)] & 0xFF);
        built.bytes[size_t(i) * 2 + 1] = static_cast<uint8_t>(text[size_t(i)] >> 8);
    }
    return built;
}

char IdCheckCharacter(const std::string& first17Digits)
{
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char kChecks[] = "10X98765432";
    int sum = 0;
    for (size_t i = 0; i < 17 && i < first17Digits.size(); ++i)
        sum += (first17Digits[i] - '0') * kWeights[i];
    return kChecks[sum % 11];
}
