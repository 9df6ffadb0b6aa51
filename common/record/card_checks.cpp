// The card checks on the raw fields of a card text block, and their words and texts.
#include "common/record/card_checks.h"

#include "common/record/card_layout.h"
#include "common/record/id_number.h"

#include <algorithm>

namespace {

constexpr int kDateChars = 8;
constexpr int kAdultAge = 18;

struct Date {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const Date&) const = default;
};

// The ASCII text of a field's units, up to chars characters; a unit outside ASCII, or the
// field's end, stops it.
std::string AsciiField(const uint8_t* message, const FieldSpan& span, int chars)
{
    std::string text;
    for (int i = 0; i < std::min(chars, span.chars()); ++i) {
        const unsigned unit = message[span.offset + 2 * i] | message[span.offset + 2 * i + 1] << 8;
        if (unit == 0 || unit >= 0x80)
            break;
        text += static_cast<char>(unit);
    }
    return text;
}

// True when the field holds something other than blanks: a field a card leaves empty
// gives nothing to check.
bool Given(const uint8_t* message, const FieldSpan& span)
{
    for (int i = 0; i < span.chars(); ++i) {
        const unsigned unit = message[span.offset + 2 * i] | message[span.offset + 2 * i + 1] << 8;
        if (unit != 0 && unit != ' ')
            return true;
    }
    return false;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "YYYYMMDD" as a real date, or false.
bool ParseDate(std::string_view text, Date& date)
{
    if (text.size() != kDateChars || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    date = {number(0, 4), number(4, 2), number(6, 2)};
    return date.year >= 1 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month);
}

bool IsLongTerm(const uint8_t* message, const FieldSpan& span)
{
    const auto unit = [&](int i) { return static_cast<unsigned>(message[span.offset + 2 * i] | message[span.offset + 2 * i + 1] << 8); };
    return span.chars() >= 2 && unit(0) == 0x957F && unit(1) == 0x671F; // 长期
}

// The age in whole years on the day (a birthday on 29 February counts from 1 March in
// other years).
int AgeOn(const Date& birth, const Date& day)
{
    const int age = day.year - birth.year;
    return std::pair(day.month, day.day) < std::pair(birth.month, birth.day) ? age - 1 : age;
}

void Add(std::vector<CardCheck>& found, CardCheck check)
{
    if (std::find(found.begin(), found.end(), check) == found.end())
        found.push_back(check);
}

} // namespace

std::vector<CardCheck> CheckCard(const uint8_t* message, const CardCheckSwitches& switches, const SystemTime& day)
{
    std::vector<CardCheck> found;
    const CardLayout* layout = LayoutOfMessage(message);
    if (layout == nullptr)
        return found;
    const Date today{day.wYear, day.wMonth, day.wDay};
    const FieldSpan& from = (*layout)[CardField::ValidFrom];
    const FieldSpan& to = (*layout)[CardField::ValidTo];
    const FieldSpan& birthSpan = (*layout)[CardField::BirthDate];
    const FieldSpan& numberSpan = (*layout)[CardField::IdNumber];
    bool badDate = false;

    if (switches.expired && Given(message, to) && !IsLongTerm(message, to)) {
        Date end;
        if (!ParseDate(AsciiField(message, to, kDateChars), end))
            badDate = true;
        else if (end < today)
            found.push_back(CardCheck::Expired);
    }
    if (switches.notYetValid && Given(message, from)) {
        Date start;
        if (!ParseDate(AsciiField(message, from, kDateChars), start))
            badDate = true;
        else if (today < start)
            found.push_back(CardCheck::NotYetValid);
    }
    const std::string birthText = AsciiField(message, birthSpan, kDateChars);
    Date birth;
    const bool birthGiven = Given(message, birthSpan);
    const bool birthRead = birthGiven && ParseDate(birthText, birth);
    if (switches.minor && birthGiven) {
        if (!birthRead)
            badDate = true;
        else if (AgeOn(birth, today) < kAdultAge)
            found.push_back(CardCheck::Minor);
    }
    if (switches.numberMismatch && numberSpan.present()) {
        const std::string number = AsciiField(message, numberSpan, numberSpan.chars());
        // Only an 18-character number carries its check character and the birth date.
        if (number.size() == kFullIdNumberLength) {
            if (!IdCheckCharacterMatches(number))
                found.push_back(CardCheck::NumberMismatch);
            else if (birthGiven && BirthDateOfIdNumber(number) != birthText)
                found.push_back(CardCheck::NumberMismatch);
        }
    }
    if (badDate)
        Add(found, CardCheck::BadDate);
    return found;
}

const std::vector<CardCheckName>& CardCheckNames()
{
    static const std::vector<CardCheckName> names = {
        {CardCheck::Expired, "expired", "已过期"},
        {CardCheck::NotYetValid, "notyetvalid", "未生效"},
        {CardCheck::Minor, "minor", "未成年"},
        {CardCheck::NumberMismatch, "mismatch", "号码不符"},
        {CardCheck::BadDate, "baddate", "日期无效"},
    };
    return names;
}

const char* CardCheckNotice(CardCheck check)
{
    switch (check) {
    case CardCheck::Expired: return "此证件已超过有效期限。";
    case CardCheck::NotYetValid: return "此证件尚未到有效期限的起始日期。";
    case CardCheck::Minor: return "持证人未满18周岁。";
    case CardCheck::NumberMismatch: return "证件号码与出生日期或校验位不符，请核对证件。";
    case CardCheck::BadDate: return "证件上的日期无法识别，请核对证件。";
    }
    return "";
}

std::string CardCheckWords(const std::vector<CardCheck>& checks)
{
    std::string words;
    for (const CardCheck check : checks)
        for (const CardCheckName& name : CardCheckNames())
            if (name.check == check)
                words += (words.empty() ? "" : " ") + std::string(name.word);
    return words;
}

std::vector<CardCheck> CardChecksOfWords(std::string_view words)
{
    std::vector<CardCheck> checks;
    while (!words.empty()) {
        const size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        for (const CardCheckName& name : CardCheckNames())
            if (word == name.word)
                Add(checks, name.check);
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
    return checks;
}

std::string CardCheckShortNames(std::string_view words)
{
    std::string text;
    for (const CardCheck check : CardChecksOfWords(words))
        for (const CardCheckName& name : CardCheckNames())
            if (name.check == check)
                text += (text.empty() ? "" : "、") + std::string(name.shortName);
    return text;
}
