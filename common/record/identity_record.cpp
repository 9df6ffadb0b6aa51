// Decoding of a card's 256-byte text block into the GBK record, with the nation table and
// the two date styles the card face and the archive use.
#include "common/record/identity_record.h"

#include "platform/gbk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDateChars = 8;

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

// Holds the converted names for the life of the process, so the pointers NationName hands out stay
// valid.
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

// A fixed set instead of isspace, so the result depends neither on the locale nor on the sign of
// char.
bool IsTrailingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Works in place, since the write position never passes the read position. Only the single-byte
// space goes; a double-byte full-width space stays.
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
    // Little-endian, low byte first; index counts characters, so the byte position advances by
    // two.
    return message[offset + 2 * index] | message[offset + 2 * index + 1] << 8;
}

// Converts chars characters from offset into dst, which holds maxBytes + 1 bytes.
void ConvertChars(const uint8_t* message, int offset, int chars, char* dst, size_t maxBytes)
{
    // Clearing the extra byte as well keeps the text terminated when the conversion fills all
    // maxBytes.
    std::memset(dst, 0, maxBytes + 1);
    GbkFromUcs2(message + offset, static_cast<size_t>(chars), dst, maxBytes);
}

// Converts a field into a record buffer of size bytes; an absent field leaves it empty.
void ConvertField(const uint8_t* message, const FieldSpan& span, char* dst, size_t size)
{
    // A UCS-2 character takes at most two bytes in GBK, so span.length bytes are enough for the
    // text. The other bound matters for a layout file with a longer field: an address of 100 bytes
    // is cut to 71 in its 72-byte buffer.
    if (span.present())
        ConvertChars(message, span.offset, span.chars(), dst, std::min<size_t>(span.length, size - 1));
}

// The same without trailing blanks. A blank converts to its own byte, and a double-byte
// character never ends in one (its trail byte is 0x40 or above), so the blanks are left
// out before converting: the characters up to the first zero one, less those at the end.
void ConvertTrimmedField(const uint8_t* message, const FieldSpan& span, char* dst, size_t size)
{
    if (!span.present())
        return;
    int kept = 0;
    for (int i = 0; i < span.chars(); ++i) {
        const unsigned unit = Ucs2At(message, span.offset, i);
        if (unit == 0)
            break;
        if (unit >= 0x80 || !IsTrailingBlank(static_cast<char>(unit)))
            kept = i + 1;
    }
    ConvertChars(message, span.offset, kept, dst, std::min<size_t>(span.length, size - 1));
}

template <size_t N>
void ConvertTrimmed(const uint8_t* message, const FieldSpan& span, char (&dst)[N])
{
    ConvertTrimmedField(message, span, dst, N);
}

// Leading decimal digits as a number; no digits gives 0.
int ParseLeadingDigits(const char* text)
{
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

// The byte offsets at which the first kDateChars characters of a GBK text end (a
// double-byte character counts once), stopping at the text's end: a date with other
// characters than digits is cut between characters, never inside one.
std::vector<size_t> DateCharEnds(const char* date)
{
    std::vector<size_t> ends;
    size_t at = 0;
    while (ends.size() < static_cast<size_t>(kDateChars) && date[at] != '\0') {
        at += IsGbkLeadByte(static_cast<unsigned char>(date[at])) && date[at + 1] != '\0' ? 2 : 1;
        ends.push_back(at);
    }
    return ends;
}

// The characters first to first + count of the date, as far as it has them.
std::string DatePart(const char* date, const std::vector<size_t>& ends, size_t first, size_t count)
{
    if (first >= ends.size())
        return {};
    const size_t from = first == 0 ? 0 : ends[first - 1];
    const size_t to = ends[std::min(first + count, ends.size()) - 1];
    return std::string(date + from, to - from);
}

// The name by the layout, with or without the trimming of DecodeBaseMessage.
void ConvertName(const uint8_t* message, const CardLayout& layout, char* name, bool trim)
{
    std::memset(name, 0, sizeof IdentityRecord::name);
    if (!trim) {
        ConvertField(message, layout[CardField::Name], name, sizeof IdentityRecord::name);
        return;
    }
    ConvertTrimmedField(message, layout[CardField::Name], name, sizeof IdentityRecord::name);
    RemoveSpaces(name);
}

// The validity "from-to" in style 2, each date converted on its own.
void DecodeValidity(IdentityRecord& record, const uint8_t* message, const CardLayout& layout)
{
    const FieldSpan& from = layout[CardField::ValidFrom];
    const FieldSpan& to = layout[CardField::ValidTo];
    if (!from.present() && !to.present())
        return;
    char fromText[2 * kDateChars + 1] = {};
    char toText[2 * kDateChars + 1] = {};
    if (from.present())
        ConvertChars(message, from.offset, std::min(from.chars(), kDateChars), fromText, 2 * kDateChars);
    if (to.present())
        ConvertChars(message, to.offset, std::min(to.chars(), kDateChars), toText, 2 * kDateChars);
    char fromFormatted[20];
    char toFormatted[20];
    FormatCardDate(fromFormatted, sizeof fromFormatted, fromText, 2);
    FormatCardDate(toFormatted, sizeof toFormatted, toText, 2);
    std::snprintf(record.validPeriod, sizeof record.validPeriod, "%s-%s", fromFormatted, toFormatted);
}

HolderSex SexByLayout(const uint8_t* message, const CardLayout& layout)
{
    const FieldSpan& sex = layout[CardField::Sex];
    if (!sex.present())
        return HolderSex::Unknown;
    // Only the first character counts, and anything but '1', a blank included, is female.
    return Ucs2At(message, sex.offset, 0) == '1' ? HolderSex::Male : HolderSex::Female;
}

void Decode(IdentityRecord& record, const uint8_t* message, const CardLayout& layout, bool trim)
{
    using F = CardField;
    ConvertName(message, layout, record.name, trim);

    static const std::string male = GbkFromUtf8("男");
    static const std::string female = GbkFromUtf8("女");
    if (const HolderSex sex = SexByLayout(message, layout); sex != HolderSex::Unknown)
        CopyGbk(record.sex, sizeof record.sex, sex == HolderSex::Male ? male : female);

    char scratch[2 * kDateChars + 1];
    if (const FieldSpan& nation = layout[F::Nation]; nation.present()) {
        ConvertChars(message, nation.offset, std::min(nation.chars(), kDateChars), scratch, 2 * kDateChars);
        CopyGbk(record.nation, sizeof record.nation, NationName(ParseLeadingDigits(scratch)));
    }

    if (const FieldSpan& birth = layout[F::BirthDate]; birth.present()) {
        ConvertChars(message, birth.offset, std::min(birth.chars(), kDateChars), scratch, 2 * kDateChars);
        FormatCardDate(record.birthDate, sizeof record.birthDate, scratch, 1);
    }

    (trim ? ConvertTrimmedField : ConvertField)(message, layout[F::Address], record.address, sizeof record.address);

    ConvertField(message, layout[F::IdNumber], record.idNumber, sizeof record.idNumber);

    (trim ? ConvertTrimmedField : ConvertField)(message, layout[F::Issuer], record.issuer, sizeof record.issuer);

    DecodeValidity(record, message, layout);

    ConvertTrimmed(message, layout[F::EnglishName], record.englishName);
    ConvertTrimmed(message, layout[F::Nationality], record.nationality);
    ConvertTrimmed(message, layout[F::PassNumber], record.passNumber);
    ConvertTrimmed(message, layout[F::IssueCount], record.issueCount);
    ConvertTrimmed(message, layout[F::CardVersion], record.cardVersion);
    ConvertTrimmed(message, layout[F::IssuerCode], record.issuerCode);
}

bool DecodeRecord(IdentityRecord& record, const uint8_t* message, const CardLayoutTable& layouts, bool trim)
{
    // Clears the whole record, including photoPath and latestAddress, which no decoding fills;
    // callers have to set those afterwards.
    std::memset(&record, 0, sizeof record);
    // Set before the lookup, so that the kind is kept even when no layout is found.
    record.cardKind = CardKindOf(message);
    const CardLayout* layout = layouts.Find(record.cardKind);
    if (layout == nullptr)
        return false;
    Decode(record, message, *layout, trim);
    return true;
}

// True when the field holds nothing but blanks (or ends before anything else).
bool IsBlankField(const uint8_t* message, const FieldSpan& span)
{
    // An absent field has no characters and so counts as blank. A zero unit ends the text, and
    // what follows it is not looked at.
    for (int i = 0; i < span.chars(); ++i) {
        const unsigned unit = Ucs2At(message, span.offset, i);
        if (unit == 0)
            break;
        // The range is tested before the cast, which would cut a character such as 0x4E20 down to
        // 0x20 and take it for a space.
        if (unit >= 0x80 || !IsTrailingBlank(static_cast<char>(unit)))
            return false;
    }
    return true;
}

bool HoldsNoCardBy(const uint8_t* message, const CardLayout& layout)
{
    const bool noName = IsBlankField(message, layout[CardField::Name]);
    if (layout.kind == kResidentKind)
        return noName;
    return noName && IsBlankField(message, layout[CardField::EnglishName]) &&
           IsBlankField(message, layout[CardField::IdNumber]);
}

} // namespace

void DecodeName(char* name, const uint8_t* message)
{
    const CardLayout* layout = LayoutOfMessage(message);
    if (layout == nullptr)
        std::memset(name, 0, sizeof IdentityRecord::name);
    else
        ConvertName(message, *layout, name, true);
}

void DecodeEnglishName(char* name, const uint8_t* message)
{
    std::memset(name, 0, sizeof IdentityRecord::englishName);
    const CardLayout* layout = LayoutOfMessage(message);
    if (layout == nullptr)
        return;
    ConvertTrimmedField(message, (*layout)[CardField::EnglishName], name, sizeof IdentityRecord::englishName);
}

bool NameFilterMatches(const uint8_t* message, const char* filter)
{
    // Sized for the English name, the longer of the two, since both are decoded into it in turn.
    char name[sizeof IdentityRecord::englishName];
    DecodeName(name, message);
    if (std::strcmp(name, filter) == 0)
        return true;
    DecodeEnglishName(name, message);
    RemoveSpaces(name);
    // An empty English name never matches, not even an empty filter. "ANNA MARIA" is compared as
    // "ANNAMARIA" and so matches "annamaria".
    return name[0] != '\0' && strcasecmp(name, filter) == 0;
}

// A code unit converts to a single byte below 0x80 only when it is that character (any
// other becomes a double-byte character or "?"), so blanks and ASCII numbers can be
// checked on the units themselves.
bool HoldsNoCard(const uint8_t* message)
{
    const CardLayout* layout = LayoutOfMessage(message);
    return layout != nullptr && HoldsNoCardBy(message, *layout);
}

HolderSex SexOfHolder(const uint8_t* message)
{
    const CardLayout* layout = LayoutOfMessage(message);
    return layout == nullptr ? HolderSex::Unknown : SexByLayout(message, *layout);
}

// Compares the units directly where that gives the same answer as decoding, and otherwise decodes
// the number. A change to how the number is decoded has to be made here as well.
bool IdNumberIs(const uint8_t* message, const char* number)
{
    const CardLayout* layout = LayoutOfMessage(message);
    if (layout == nullptr)
        return false;
    const FieldSpan& span = (*layout)[CardField::IdNumber];
    const size_t length = std::strlen(number);
    // '?' has to be decoded because a character without a GBK form also turns into "?". Bytes of
    // double-byte characters, and numbers longer than the field, take the slower way too.
    const bool plain = length <= static_cast<size_t>(span.chars()) && std::all_of(number, number + length, [](char c) {
        return c > 0 && c != '?';
    });
    if (!plain)
        return IdNumberOfMessage(message) == number;
    for (size_t i = 0; i < length; ++i)
        if (Ucs2At(message, span.offset, static_cast<int>(i)) != static_cast<unsigned char>(number[i]))
            return false;
    // The field must end where number ends: a 15-digit number does not match an 18-digit field
    // that begins with it. The length test comes first, so no unit past the field is read.
    return length == static_cast<size_t>(span.chars()) || Ucs2At(message, span.offset, static_cast<int>(length)) == 0;
}

std::string IdNumberOfMessage(const uint8_t* message)
{
    char number[sizeof IdentityRecord::idNumber];
    DecodeIdNumber(number, message);
    return number;
}

void DecodeIdNumber(char* number, const uint8_t* message)
{
    number[0] = '\0';
    if (const CardLayout* layout = LayoutOfMessage(message))
        ConvertField(message, (*layout)[CardField::IdNumber], number, sizeof IdentityRecord::idNumber);
}

void DecodeQueryFields(QueryFields& fields, const uint8_t* message)
{
    fields.name[0] = fields.englishKey[0] = fields.idNumber[0] = fields.nationality[0] = '\0';
    fields.cardKind = CardKindOf(message);
    fields.sex = HolderSex::Unknown;
    fields.holdsNoCard = false;
    const CardLayout* layout = LayoutOfMessage(message);
    if (layout == nullptr)
        return;
    ConvertName(message, *layout, fields.name, true);
    const FieldSpan& english = (*layout)[CardField::EnglishName];
    if (english.present()) {
        ConvertTrimmedField(message, english, fields.englishKey, sizeof fields.englishKey);
        RemoveSpaces(fields.englishKey);
    }
    ConvertField(message, (*layout)[CardField::IdNumber], fields.idNumber, sizeof fields.idNumber);
    ConvertTrimmedField(message, (*layout)[CardField::Nationality], fields.nationality, sizeof fields.nationality);
    fields.sex = SexByLayout(message, *layout);
    fields.holdsNoCard = HoldsNoCardBy(message, *layout);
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
    const std::vector<size_t> ends = DateCharEnds(date);
    const std::string year = DatePart(date, ends, 0, 4);
    const std::string month = DatePart(date, ends, 4, 2);
    const std::string day = DatePart(date, ends, 6, 2);
    if (style == 1) {
        static const std::string yearMark = GbkFromUtf8("年");
        static const std::string monthMark = GbkFromUtf8("月");
        static const std::string dayMark = GbkFromUtf8("日");
        CopyGbk(out, static_cast<size_t>(size), year + yearMark + month + monthMark + day + dayMark);
    } else if (style == 2) {
        static const std::string longTerm = GbkFromUtf8("长期");
        const std::string text = year.starts_with(longTerm) ? longTerm : year + "." + month + "." + day;
        CopyGbk(out, static_cast<size_t>(size), text);
    }
}

bool DecodeBaseMessage(IdentityRecord& record, const uint8_t* message)
{
    return DecodeRecord(record, message, CardLayouts(), true);
}

// For callers with a table of their own, instead of the process-wide one from the station folder.
bool DecodeBaseMessageWith(IdentityRecord& record, const uint8_t* message, const CardLayoutTable& layouts)
{
    return DecodeRecord(record, message, layouts, true);
}

int LoadBaseMessageFile(IdentityRecord& record, const char* gbkPath)
{
    std::ifstream in(PathFromGbk(gbkPath), std::ios::binary);
    if (!in)
        return 1;
    // Zeroed, so that a file shorter than the block decodes as if filled up with zeros; a zero
    // kind unit then means a resident card.
    uint8_t message[kBaseMessageSize] = {};
    in.read(reinterpret_cast<char*>(message), kBaseMessageSize);
    // The answer is not passed on: a block of unknown kind also returns 0, with only cardKind set
    // in the record.
    DecodeRecord(record, message, CardLayouts(), false);
    return 0;
}
