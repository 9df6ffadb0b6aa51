// Citizen ID number form check, in the manager's and the viewer's variants.
#include "common/files/id_check.h"

#include "platform/gbk.h"
#include "common/record/id_number.h"

#include <algorithm>

namespace {

// CheckIdNumber and CheckIdNumberFilter each raise letters and test the length in their own way,
// then hand a copy to CheckForm, which applies the one shared rule in IsAcceptedIdNumber. A
// refusal carries a message and an empty number, and accepted() looks at the message alone.
constexpr size_t kIdLength = 18;
constexpr size_t kForeignerIdLength = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

IdCheckResult Refuse(const char* utf8Message) { return {std::string(), GbkFromUtf8(utf8Message)}; }

// Checks a text of an accepted length whose letters are already upper-cased.
IdCheckResult CheckForm(std::string number)
{
    if (!IsAcceptedIdNumber(number))
        return Refuse("身份证号码无效");
    return {std::move(number), std::string()};
}

// Upper-cases ASCII letters only; the two bytes of a double-byte character stay as they are.
std::string UpperAscii(std::string_view gbk)
{
    std::string out(gbk);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(out[i]);
        // Skips the trail byte, which can itself lie in a to z: 0x81 0x61 must not become 0x81
        // 0x41. A lead byte at the very end just finishes the loop.
        if (IsGbkLeadByte(b))
            ++i;
        else if (b >= 'a' && b <= 'z')
            out[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

std::string_view TrimTrailingSpace(std::string_view text)
{
    const size_t end = text.find_last_not_of(" \t\n\v\f\r");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

} // namespace

bool IsAcceptedIdNumber(std::string_view number)
{
    if (number.size() == kForeignerIdLength)
        return std::all_of(number.begin(), number.begin() + 3, IsCapital) &&
               std::all_of(number.begin() + 3, number.end(), IsDigit);
    if (number.size() != kIdLength)
        return false;
    return std::all_of(number.begin(), number.end() - 1, IsDigit) && (IsDigit(number.back()) || number.back() == 'X');
}

bool IsIdNumberLength(size_t length)
{
    return length == kIdLength || length == kForeignerIdLength;
}

IdCheckResult CheckIdNumber(std::string_view typed)
{
    if (typed.empty())
        return Refuse("身份证号码为空");
    if (!IsIdNumberLength(typed.size()))
        return Refuse("身份证号码长度无效");
    std::string number(typed);
    // A 15-byte number has its letters in front, so all of it is raised; at 18 bytes a letter
    // elsewhere than last stays and fails the form check.
    if (number.size() == kForeignerIdLength)
        number = UpperAscii(number);
    else if (number.back() == 'x')
        number.back() = 'X';
    IdCheckResult checked = CheckForm(std::move(number));
    // Comes after the form check, so the matcher sees only 17 digits and a digit or X.
    if (checked.accepted() && checked.number.size() == kIdLength && !IdCheckCharacterMatches(checked.number))
        return Refuse("身份证号码校验位错误");
    return checked;
}

IdCheckResult CheckIdNumberFilter(std::string_view typed)
{
    const std::string upper = UpperAscii(typed);
    // The view points into upper, which therefore has to stay alive until the copy made for
    // CheckForm.
    const std::string_view text = TrimTrailingSpace(upper);
    if (text.empty())
        return {};
    if (!IsIdNumberLength(text.size()))
        return Refuse("身份证号码长度无效");
    return CheckForm(std::string(text));
}
