// Decoding of a card's 256-byte text block into the GBK record, with the nation table and
// the two date styles the card face and the archive use.
#include "identity_record.h"

#include "gbk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Byte offsets and character counts of the fields in the text block, and the most GBK
// bytes a converted field may take in its record buffer.
constexpr int kNameOffset = 0, kNameChars = 15, kNameBytes = 30;
constexpr int kSexOffset = 30, kSexChars = 1;
constexpr int kNationOffset = 32, kNationChars = 2;
constexpr int kBirthOffset = 36, kDateChars = 8;
constexpr int kAddressOffset = 52, kAddressChars = 35, kAddressBytes = 70;
constexpr int kIssuerOffset = 158, kIssuerChars = 15, kIssuerBytes = 30;
constexpr int kValidityOffset = 188, kValidityChars = 16;
constexpr int kIdNumberBytes = 36;
constexpr int kDateBytes = 8; // one YYYYMMDD date as GBK text

// Nation names by code 1..56, UTF-8 here and converted to GBK once on first use.
constexpr const char* kNationsUtf8[] = {
    "汉", "蒙古", "回", "藏", "维吾尔", "苗", "彝", "壮", "布依", "朝鲜", "满", "侗", "瑶", "白",
    "土家", "哈尼", "哈萨克", "傣", "黎", "傈僳", "佤", "畲", "高山", "拉祜", "水", "东乡", "纳西",
    "景颇", "柯尔克孜", "土", "达斡尔", "仫佬", "羌", "布朗", "撒拉", "毛南", "仡佬", "锡伯", "阿昌",
    "普米", "塔吉克", "怒", "乌孜别克", "俄罗斯", "鄂温克", "德昂", "保安", "裕固", "京", "塔塔尔",
    "独龙", "鄂伦春", "赫哲", "门巴", "珞巴", "基诺",
};
constexpr int kNationCount = sizeof kNationsUtf8 / sizeof kNationsUtf8[0];
constexpr int kForeignOriginCode = 98;

struct NationTable {
    std::string names[kNationCount];
    std::string foreignOrigin;
    std::string other;

    NationTable()
    {
        for (int i = 0; i < kNationCount; ++i)
            names[i] = GbkFromUtf8(kNationsUtf8[i]);
        foreignOrigin = GbkFromUtf8("外国血统中国籍人士");
        other = GbkFromUtf8("其他");
    }
};

const NationTable& Nations()
{
    static const NationTable table;
    return table;
}

bool IsTrailingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks are single bytes below 0x40, so they never occur inside a GBK double-byte
// character and the text can be trimmed byte by byte.
void TrimTrailingBlanks(char* text)
{
    size_t len = std::strlen(text);
    while (len > 0 && IsTrailingBlank(text[len - 1]))
        text[--len] = '\0';
}

void RemoveSpaces(char* text)
{
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in)
        if (*in != ' ')
            *out++ = *in;
    *out = '\0';
}

// The index-th UCS-2 code unit of the field at offset.
unsigned Ucs2At(const uint8_t* message, int offset, int index)
{
    return message[offset + 2 * index] | message[offset + 2 * index + 1] << 8;
}

// Converts a field of the text block into dst, which holds maxBytes + 1 bytes.
void ConvertField(const uint8_t* message, int offset, int chars, char* dst, size_t maxBytes)
{
    std::memset(dst, 0, maxBytes + 1);
    GbkFromUcs2(message + offset, static_cast<size_t>(chars), dst, maxBytes);
}

// Leading decimal digits as a number; no digits gives 0.
int ParseLeadingDigits(const char* text)
{
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

// Up to count bytes of text from offset, stopping at its end.
std::string DatePart(const char* date, size_t length, size_t offset, size_t count)
{
    if (offset >= length)
        return {};
    return std::string(date + offset, std::min(count, length - offset));
}

void Decode(IdentityRecord& record, const uint8_t* message, bool trim)
{
    std::memset(&record, 0, sizeof record);

    if (trim)
        DecodeName(record.name, message);
    else
        ConvertField(message, kNameOffset, kNameChars, record.name, kNameBytes);

    char scratch[2 * kValidityChars + 1];
    static const std::string male = GbkFromUtf8("男");
    static const std::string female = GbkFromUtf8("女");
    CopyGbk(record.sex, sizeof record.sex, IsMaleHolder(message) ? male : female);

    ConvertField(message, kNationOffset, kNationChars, scratch, 2 * kNationChars);
    CopyGbk(record.nation, sizeof record.nation, NationName(ParseLeadingDigits(scratch)));

    ConvertField(message, kBirthOffset, kDateChars, scratch, 2 * kDateChars);
    FormatCardDate(record.birthDate, sizeof record.birthDate, scratch, 1);

    ConvertField(message, kAddressOffset, kAddressChars, record.address, kAddressBytes);
    if (trim)
        TrimTrailingBlanks(record.address);

    ConvertField(message, kIdNumberOffset, kIdNumberChars, record.idNumber, kIdNumberBytes);

    ConvertField(message, kIssuerOffset, kIssuerChars, record.issuer, kIssuerBytes);
    if (trim)
        TrimTrailingBlanks(record.issuer);

    ConvertField(message, kValidityOffset, kValidityChars, scratch, 2 * kValidityChars);
    char from[20];
    char to[20];
    FormatCardDate(from, sizeof from, scratch, 2);
    FormatCardDate(to, sizeof to, scratch + kDateBytes, 2);
    std::snprintf(record.validPeriod, sizeof record.validPeriod, "%s-%s", from, to);
}

} // namespace

void DecodeName(char* name, const uint8_t* message)
{
    ConvertField(message, kNameOffset, kNameChars, name, kNameBytes);
    TrimTrailingBlanks(name);
    RemoveSpaces(name);
}

// A code unit converts to a single byte below 0x80 only when it is that character (any
// other becomes a double-byte character or "?"), so blanks and ASCII numbers can be
// checked on the units themselves.
bool HasEmptyName(const uint8_t* message)
{
    for (int i = 0; i < kNameChars; ++i) {
        const unsigned unit = Ucs2At(message, kNameOffset, i);
        if (unit == 0)
            break;
        if (unit >= 0x80 || !IsTrailingBlank(static_cast<char>(unit)))
            return false;
    }
    return true;
}

bool IsMaleHolder(const uint8_t* message)
{
    return Ucs2At(message, kSexOffset, 0) == '1';
}

bool IdNumberIs(const uint8_t* message, const char* number)
{
    const size_t length = std::strlen(number);
    const bool plain = length <= kIdNumberChars && std::all_of(number, number + length, [](char c) {
        return c > 0 && c != '?';
    });
    if (!plain) {
        char converted[kIdNumberBytes + 1];
        ConvertField(message, kIdNumberOffset, kIdNumberChars, converted, kIdNumberBytes);
        return std::strcmp(converted, number) == 0;
    }
    for (size_t i = 0; i < length; ++i)
        if (Ucs2At(message, kIdNumberOffset, static_cast<int>(i)) != static_cast<unsigned char>(number[i]))
            return false;
    return length == kIdNumberChars || Ucs2At(message, kIdNumberOffset, static_cast<int>(length)) == 0;
}

const char* NationName(int code)
{
    const NationTable& table = Nations();
    if (code >= 1 && code <= kNationCount)
        return table.names[code - 1].c_str();
    if (code == kForeignOriginCode)
        return table.foreignOrigin.c_str();
    return table.other.c_str();
}

void FormatCardDate(char* out, int size, const char* date, int style)
{
    if (size <= 0)
        return;
    out[0] = '\0';
    const size_t length = strnlen(date, kDateBytes);
    const std::string year = DatePart(date, length, 0, 4);
    const std::string month = DatePart(date, length, 4, 2);
    const std::string day = DatePart(date, length, 6, 2);
    if (style == 1) {
        static const std::string yearMark = GbkFromUtf8("年");
        static const std::string monthMark = GbkFromUtf8("月");
        static const std::string dayMark = GbkFromUtf8("日");
        CopyGbk(out, static_cast<size_t>(size), year + yearMark + month + monthMark + day + dayMark);
    } else if (style == 2) {
        static const std::string longTerm = GbkFromUtf8("长期");
        const std::string text = year == longTerm ? longTerm : year + "." + month + "." + day;
        CopyGbk(out, static_cast<size_t>(size), text);
    }
}

void DecodeBaseMessage(IdentityRecord& record, const uint8_t* message)
{
    Decode(record, message, true);
}

int LoadBaseMessageFile(IdentityRecord& record, const char* gbkPath)
{
    std::ifstream in(PathFromGbk(gbkPath), std::ios::binary);
    if (!in)
        return 1;
    uint8_t message[kBaseMessageSize] = {};
    in.read(reinterpret_cast<char*>(message), kBaseMessageSize);
    Decode(record, message, false);
    return 0;
}
