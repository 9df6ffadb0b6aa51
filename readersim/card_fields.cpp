// Field checks per kind of card, and the BaseMessage laid out by the built-in card layouts.
#include "readersim/card_fields.h"

#include "common/record/card_layout.h"
#include "platform/gbk.h"

#include <algorithm>

namespace {

// Turns typed card fields into the fixed 256-byte message in two stages. FormError picks the
// checks by kind and reports the first bad field; only then does BuildBaseMessage walk kSlots,
// which ties each CardFields member to its place in the kind's layout, and copy the values into a
// blank-filled text. The layout decides which fields the kind carries and how long each may be.
// The text becomes bytes last, so a returned error comes with bytes that are still all zero.
struct Slot {
    const char* label;
    std::string CardFields::*field;
    CardField place;
};

constexpr Slot kSlots[] = {
    {"name", &CardFields::name, CardField::Name},
    {"english-name", &CardFields::englishName, CardField::EnglishName},
    {"sex", &CardFields::sex, CardField::Sex},
    {"nation", &CardFields::nation, CardField::Nation},
    {"nationality", &CardFields::nationality, CardField::Nationality},
    {"birth", &CardFields::birth, CardField::BirthDate},
    {"address", &CardFields::address, CardField::Address},
    {"id", &CardFields::idNumber, CardField::IdNumber},
    {"issuer", &CardFields::issuer, CardField::Issuer},
    {"issuer-code", &CardFields::issuerCode, CardField::IssuerCode},
    {"valid-from", &CardFields::validFrom, CardField::ValidFrom},
    {"valid-to", &CardFields::validTo, CardField::ValidTo},
    {"pass-number", &CardFields::passNumber, CardField::PassNumber},
    {"issue-count", &CardFields::issueCount, CardField::IssueCount},
    {"card-version", &CardFields::cardVersion, CardField::CardVersion},
};
// Counted in 16-bit units, 128 in all; layout offsets are in bytes and are therefore halved before
// they index the text.
constexpr int kTotalChars = kBaseMessageBytes / 2;
constexpr char16_t kFiller = u' ';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

bool AllDigits(const std::string& s, size_t count)
{
    return s.size() == count && std::all_of(s.begin(), s.end(), IsDigit);
}

bool IsIdNumberShape(const std::string& s)
{
    // The length test must come first: it keeps substr and s[17] within the string.
    return s.size() == 18 && AllDigits(s.substr(0, 17), 17) && (IsDigit(s[17]) || s[17] == 'X');
}

bool IsForeignerNumberShape(const std::string& s)
{
    // The length test also guards begin() + 3, which would run past the end of a shorter string.
    return s.size() == 15 && std::all_of(s.begin(), s.begin() + 3, IsCapital) && AllDigits(s.substr(3), 12);
}

std::string ValidityError(const CardFields& f)
{
    if (!AllDigits(f.validFrom, 8))
        return "valid-from: eight digits, YYYYMMDD";
    if (!AllDigits(f.validTo, 8) && f.validTo != "长期")
        return "valid-to: eight digits, YYYYMMDD, or 长期";
    return {};
}

std::string HolderError(const CardFields& f)
{
    if (f.sex.size() != 1)
        return "sex: one character, 1 (male) or 2 (female)";
    if (!AllDigits(f.birth, 8))
        return "birth: eight digits, YYYYMMDD";
    return {};
}

std::string ResidentError(const CardFields& f)
{
    if (f.name.empty())
        return "name: must not be empty";
    if (std::string error = HolderError(f); !error.empty())
        return error;
    if (!AllDigits(f.nation, 2))
        return "nation: two digits, 01 to 56 or 98";
    if (!IsIdNumberShape(f.idNumber))
        return "id: 17 digits and a final digit or X";
    return ValidityError(f);
}

std::string PermitError(const CardFields& f)
{
    if (f.name.empty())
        return "name: must not be empty";
    if (std::string error = HolderError(f); !error.empty())
        return error;
    if (!IsIdNumberShape(f.idNumber) || !f.idNumber.starts_with('8'))
        return "id: 81, 82 or 83, 15 digits and a final digit or X";
    if (!AllDigits(f.issueCount, 2))
        return "issue-count: two digits";
    return ValidityError(f);
}

std::string ForeignerError(const CardFields& f)
{
    // all_of is true for an empty string, so emptiness needs its own test.
    const bool englishName = !f.englishName.empty() && std::all_of(f.englishName.begin(), f.englishName.end(), [](char c) {
        return IsCapital(c) || c == ' ' || c == ',';
    });
    if (!englishName)
        return "english-name: capital letters, blanks and commas";
    if (std::string error = HolderError(f); !error.empty())
        return error;
    if (f.nationality.size() != 3 || !std::all_of(f.nationality.begin(), f.nationality.end(), IsCapital))
        return "nationality: three capital letters";
    if (!IsForeignerNumberShape(f.idNumber))
        return "id: three capital letters and 12 digits";
    return ValidityError(f);
}

std::string Foreigner2023Error(const CardFields& f)
{
    // This kind needs only its number and validity dates here; a name or birth date left empty is
    // no error.
    if (!IsIdNumberShape(f.idNumber) || !f.idNumber.starts_with('9'))
        return "id: 9, 16 digits and a final digit or X";
    return ValidityError(f);
}

// The first field whose form is wrong, or empty.
std::string FormError(const CardFields& f)
{
    if (f.kind == " ")
        return ResidentError(f);
    if (f.kind == "J")
        return PermitError(f);
    if (f.kind == "I")
        return ForeignerError(f);
    if (f.kind == "Y")
        return Foreigner2023Error(f);
    return "kind: blank, I, J or Y";
}

} // namespace

BuiltMessage BuildBaseMessage(const CardFields& fields)
{
    BuiltMessage built;
    built.error = FormError(fields);
    // Passing the form check also means that kind is exactly one of the four known characters,
    // which kind[0] and the layout lookup below rely on.
    if (!built.error.empty())
        return built;
    // Built on the first call that passes the form check and kept for later calls. The lookup
    // result is used without a null check, so each kind FormError accepts needs a layout in this
    // table.
    static const CardLayoutTable layouts = BuiltInCardLayouts();
    const CardLayout* layout = layouts.Find(fields.kind[0]);
    std::u16string text(kTotalChars, kFiller);
    text[kCardKindOffset / 2] = static_cast<char16_t>(fields.kind[0]);
    for (const Slot& slot : kSlots) {
        const std::u16string value = Ucs2FromUtf8(fields.*slot.field);
        const FieldSpan& span = (*layout)[slot.place];
        // Empty values are skipped before the presence test, so a field the kind doesn't carry is
        // an error only when it was filled in.
        if (value.empty())
            continue;
        // A character beyond the basic plane shows up as surrogates, D800 to DFFF, and would take
        // two units of a slot that counts characters.
        const bool outsideUcs2 = std::any_of(value.begin(), value.end(),
                                             [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
        if (!span.present()) {
            built.error = std::string(slot.label) + ": not on this kind of card";
            return built;
        }
        if (outsideUcs2 || value.size() > size_t(span.chars())) {
            built.error = std::string(slot.label) + ": at most " + std::to_string(span.chars()) +
                          " characters of the basic plane";
            return built;
        }
        // Only the value's own length is overwritten; the rest of the slot keeps the blanks the
        // text was filled with.
        std::copy(value.begin(), value.end(), text.begin() + span.offset / 2);
    }
    // Writes the low byte first on any host: 陈, U+9648, becomes 48 96.
    for (int i = 0; i < kTotalChars; ++i) {
        built.bytes[size_t(i) * 2] = static_cast<uint8_t>(text[size_t(i)] & 0xFF);
        built.bytes[size_t(i) * 2 + 1] = static_cast<uint8_t>(text[size_t(i)] >> 8);
    }
    return built;
}
