// The built-in card layouts and a site's layout file over them.
#include "common/record/card_layout.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kLayoutFileName = "CardLayout.ini";
constexpr const char* kBlankSection = "blank";
constexpr int kBlockBytes = 256;

// The file's key of each field, in CardField order.
constexpr const char* kFieldKeys[kCardFieldCount] = {
    "Name",     "EnglishName", "Sex",        "Nation",     "Nationality", "BirthDate",  "Address",     "IdNumber",
    "Issuer",   "IssuerCode",  "ValidFrom",  "ValidTo",    "PassNumber",  "IssueCount", "CardVersion",
};

// One entry of a built-in layout, so that a layout lists just the fields its kind has.
struct Placed {
    CardField field;
    FieldSpan span;
};

CardLayout MakeLayout(char kind, CardFace face, const char* nameUtf8, std::initializer_list<Placed> fields)
{
    CardLayout layout;
    layout.kind = kind;
    layout.face = face;
    layout.name = GbkFromUtf8(nameUtf8);
    // Fields not listed keep the default span of length 0, which present() reports as lacking.
    for (const Placed& placed : fields)
        layout[placed.field] = placed.span;
    return layout;
}

std::string_view FaceName(CardFace face)
{
    switch (face) {
    case CardFace::Resident: return "居民身份证";
    case CardFace::Permit: return "港澳台居民居住证";
    case CardFace::Foreigner: return "外国人永久居留身份证";
    }
    return "";
}

// A missing key and an empty value both come back as "". ApplySection can take "" as "field
// absent" because it reads only keys that NameList found in the section.
std::string ReadValue(const char* section, const char* key, const char* path)
{
    char buffer[256];
    GetPrivateProfileString(section, key, "", buffer, sizeof buffer, path);
    return buffer;
}

// The names a section or key list gives: zero-terminated names one after another.
std::vector<std::string> NameList(const char* section, const char* path)
{
    std::vector<char> buffer(8192);
    // A null section asks for the section names of the file, a null key for the key names of one
    // section.
    const uint32_t length =
        GetPrivateProfileString(section, nullptr, "", buffer.data(), static_cast<uint32_t>(buffer.size()), path);
    std::vector<std::string> names;
    // Each step passes the name and its zero: after "blank" at 0 the next name starts at 6. An
    // empty name ends the list.
    for (size_t at = 0; at < length;) {
        const std::string name(buffer.data() + at);
        if (name.empty())
            break;
        at += name.size() + 1;
        names.push_back(name);
    }
    return names;
}

bool SameName(std::string_view a, std::string_view b)
{
    // tolower needs a value in the range of unsigned char, and a GBK byte held in a plain char may
    // be negative.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A span as the file gives it, or what is wrong with it (UTF-8).
struct ParsedSpan {
    FieldSpan span;
    const char* problem = nullptr;
};

// "offset,length": two decimal numbers, both even, inside the block, and never over the
// kind character.
ParsedSpan ParseSpan(std::string_view text)
{
    ParsedSpan parsed;
    FieldSpan& span = parsed.span;
    const size_t comma = text.find(',');
    const std::string_view offset = text.substr(0, comma);
    const std::string_view length = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const auto number = [](std::string_view digits, int& value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    };
    if (comma == std::string_view::npos)
        parsed.problem = "应为“偏移,长度”（字节）";
    else if (!number(offset, span.offset) || !number(length, span.length))
        parsed.problem = "偏移和长度应为整数，且不超过 256";
    else if (span.length == 0)
        parsed.problem = "长度为 0（去掉字段请留空）";
    else if (span.offset < 0 || span.length < 0 || span.offset + span.length > kBlockBytes)
        parsed.problem = "超出 256 字节的文本块";
    else if (span.offset % 2 != 0 || span.length % 2 != 0)
        parsed.problem = "偏移和长度应为偶数";
    else if (span.offset <= kCardKindOffset && span.offset + span.length > kCardKindOffset)
        parsed.problem = "盖住了第 248 字节的证件类型";
    return parsed;
}

// The kind character a section names: "blank" or one printable ASCII character.
std::optional<char> SectionKind(std::string_view section)
{
    if (SameName(section, kBlankSection))
        return kResidentKind;
    // '?' is refused because CardKindOf answers it for units that are no kind. Letters keep their
    // case here, so "j" and "J" are two kinds.
    if (section.size() == 1 && section[0] > ' ' && section[0] < 0x7F && section[0] != '?')
        return section[0];
    return std::nullopt;
}

// The face is found through the layout of the kind named, so "J" gives the permit's face. Layouts
// added by earlier sections count too; an empty or unknown name gives no face.
std::optional<CardFace> FaceOfKind(const CardLayoutTable& table, std::string_view text)
{
    const std::optional<char> kind = SectionKind(text);
    const CardLayout* layout = kind ? table.Find(*kind) : nullptr;
    return layout ? std::optional<CardFace>(layout->face) : std::nullopt;
}

// Collects what is wrong with the file.
class ProblemList {
public:
    explicit ProblemList(std::vector<CardLayoutProblem>* problems) : m_problems(problems) {}
    void Add(const std::string& section, const std::string& key, const std::string& value, const std::string& what)
    {
        if (m_problems)
            m_problems->push_back({Utf8FromGbk(section), Utf8FromGbk(key), Utf8FromGbk(value), what});
    }

private:
    std::vector<CardLayoutProblem>* m_problems;
};

// At most limit bytes of UTF-8 text, cut between characters.
std::string Shortened(const std::string& utf8, size_t limit)
{
    if (utf8.size() <= limit)
        return utf8;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.substr(0, end) + "...";
}

// The first two fields of the layout whose spans share a byte, or nothing.
std::optional<std::pair<int, int>> OverlappingFields(const CardLayout& layout)
{
    for (int a = 0; a < kCardFieldCount; ++a)
        for (int b = a + 1; b < kCardFieldCount; ++b) {
            const FieldSpan& x = layout.fields[static_cast<size_t>(a)];
            const FieldSpan& y = layout.fields[static_cast<size_t>(b)];
            if (x.present() && y.present() && x.offset < y.offset + y.length && y.offset < x.offset + x.length)
                return std::pair(a, b);
        }
    return std::nullopt;
}

// Applies one section to a copy of the kind's layout; a value that is wrong keeps the
// field as it was, and a section whose fields would overlap is not used at all.
void ApplySection(CardLayoutTable& table, const std::string& section, char kind, const char* path,
                  ProblemList& problems)
{
    const CardLayout* known = table.Find(kind);
    CardLayout layout;
    if (known) {
        layout = *known;
    } else {
        const std::string faceText = ReadValue(section.c_str(), "Face", path);
        const std::optional<CardFace> face = FaceOfKind(table, faceText);
        if (!face) {
            problems.Add(section, "Face", faceText, "新的证件类型要有 Face=blank、I 或 J，该节未采用");
            return;
        }
        layout.kind = kind;
        layout.face = *face;
        layout.name = GbkFromUtf8(FaceName(*face));
    }
    for (const std::string& key : NameList(section.c_str(), path)) {
        const std::string value = ReadValue(section.c_str(), key.c_str(), path);
        if (SameName(key, "KindName")) {
            if (!value.empty())
                layout.name = value;
            continue;
        }
        if (SameName(key, "Face")) {
            if (known)
                problems.Add(section, key, value, "Face 只用于新的证件类型，未采用");
            continue;
        }
        const auto field = std::find_if(std::begin(kFieldKeys), std::end(kFieldKeys),
                                        [&](const char* name) { return SameName(key, name); });
        if (field == std::end(kFieldKeys)) {
            problems.Add(section, key, value, "不认识的键，未采用");
            continue;
        }
        FieldSpan& span = layout.fields[static_cast<size_t>(field - std::begin(kFieldKeys))];
        if (value.empty()) {
            if (SameName(key, "IdNumber"))
                problems.Add(section, key, value, "证件号码不能去掉，未采用");
            else
                span = FieldSpan{};
            continue;
        }
        const ParsedSpan parsed = ParseSpan(value);
        if (parsed.problem)
            problems.Add(section, key, value, std::string(parsed.problem) + "，未采用");
        else
            span = parsed.span;
    }
    if (const auto overlap = OverlappingFields(layout)) {
        const std::string what = std::string(kFieldKeys[overlap->first]) + " 与 " + kFieldKeys[overlap->second] +
                                 " 重叠，该节未采用";
        problems.Add(section, "", "", what);
        return;
    }
    const auto at = std::find_if(table.layouts.begin(), table.layouts.end(), [&](const CardLayout& l) { return l.kind == kind; });
    if (at != table.layouts.end())
        *at = layout;
    else
        table.layouts.push_back(layout);
}

} // namespace

// The pointer leads into the vector, so it is good only as long as no layout is added and the
// table lives.
const CardLayout* CardLayoutTable::Find(char kind) const
{
    const auto at = std::find_if(layouts.begin(), layouts.end(), [&](const CardLayout& l) { return l.kind == kind; });
    return at == layouts.end() ? nullptr : &*at;
}

char CardKindOf(const uint8_t* message)
{
    // The unit is little-endian: bytes 4A 00 give 0x4A, the kind 'J'.
    const unsigned unit = message[kCardKindOffset] | message[kCardKindOffset + 1] << 8;
    if (unit == 0 || unit == ' ')
        return kResidentKind;
    return unit > ' ' && unit < 0x7F ? static_cast<char>(unit) : '?';
}

CardLayoutTable BuiltInCardLayouts()
{
    using F = CardField;
    CardLayoutTable table;
    // The spans are byte offsets and lengths, two bytes per character. The fields of 'I' follow
    // one another without a gap, the last one, 240 + 8, ending just before the kind character at
    // 248.
    table.layouts = {
        MakeLayout(kResidentKind, CardFace::Resident, "居民身份证",
                   {{F::Name, {0, 30}}, {F::Sex, {30, 2}}, {F::Nation, {32, 4}}, {F::BirthDate, {36, 16}},
                    {F::Address, {52, 70}}, {F::IdNumber, {kIdNumberOffset, 2 * kIdNumberChars}},
                    {F::Issuer, {158, 30}}, {F::ValidFrom, {188, 16}}, {F::ValidTo, {204, 16}}}),
        MakeLayout('J', CardFace::Permit, "港澳台居民居住证",
                   {{F::Name, {0, 30}}, {F::Sex, {30, 2}}, {F::BirthDate, {36, 16}}, {F::Address, {52, 70}},
                    {F::IdNumber, {122, 36}}, {F::Issuer, {158, 30}}, {F::ValidFrom, {188, 16}},
                    {F::ValidTo, {204, 16}}, {F::PassNumber, {220, 18}}, {F::IssueCount, {238, 4}}}),
        MakeLayout('I', CardFace::Foreigner, "外国人永久居留身份证",
                   {{F::EnglishName, {0, 120}}, {F::Sex, {120, 2}}, {F::IdNumber, {122, 30}},
                    {F::Nationality, {152, 6}}, {F::Name, {158, 30}}, {F::ValidFrom, {188, 16}},
                    {F::ValidTo, {204, 16}}, {F::BirthDate, {220, 16}}, {F::CardVersion, {236, 4}},
                    {F::IssuerCode, {240, 8}}}),
        // Only the number, the kind and the validity of the 2023 card are certain.
        MakeLayout('Y', CardFace::Foreigner, "外国人永久居留身份证(2023版)",
                   {{F::IdNumber, {122, 36}}, {F::ValidFrom, {188, 16}}, {F::ValidTo, {204, 16}}}),
    };
    return table;
}

CardLayoutTable ApplyCardLayoutFile(CardLayoutTable base, const char* gbkPath, std::vector<CardLayoutProblem>* problems)
{
    ProblemList list(problems);
    for (const std::string& section : NameList(nullptr, gbkPath)) {
        if (const std::optional<char> kind = SectionKind(section))
            ApplySection(base, section, *kind, gbkPath, list);
        else
            list.Add(section, "", "", "节名应为 blank 或一个字符（证件类型），该节未采用");
    }
    return base;
}

namespace {

struct StationLayouts {
    CardLayoutTable table;
    std::vector<CardLayoutProblem> problems;
};

// Read once per process; what is wrong with the file goes to standard error then.
const StationLayouts& StationFolderLayouts()
{
    static const StationLayouts layouts = [] {
        StationLayouts loaded;
        const std::string path = CurrentDirGbk() + "/" + kLayoutFileName;
        loaded.table = ApplyCardLayoutFile(BuiltInCardLayouts(), path.c_str(), &loaded.problems);
        for (const CardLayoutProblem& problem : loaded.problems)
            std::fprintf(stderr, "%s: %s\n", Utf8FromGbk(path).c_str(), problem.Line().c_str());
        return loaded;
    }();
    return layouts;
}

} // namespace

const CardLayoutTable& CardLayouts()
{
    return StationFolderLayouts().table;
}

std::string CardLayoutProblem::Line() const
{
    std::string line = "[" + section + "]";
    if (!key.empty())
        line += " " + key + "=" + value;
    return line + ": " + what;
}

const std::vector<CardLayoutProblem>& CardLayoutProblems()
{
    return StationFolderLayouts().problems;
}

std::string CardLayoutProblemText()
{
    const std::vector<CardLayoutProblem>& problems = CardLayoutProblems();
    if (problems.empty())
        return std::string();
    // The value and long names only on standard error: the line has room for 127 bytes.
    const CardLayoutProblem& first = problems.front();
    std::string text = std::string(kLayoutFileName) + " [" + Shortened(first.section, 8) + "]";
    if (!first.key.empty())
        text += " " + Shortened(first.key, 16);
    text += ": " + first.what;
    if (problems.size() > 1)
        text += "（共 " + std::to_string(problems.size()) + " 处）";
    return GbkFromUtf8(text);
}

bool IsCardLayoutProblemText(std::string_view gbkStatus)
{
    return gbkStatus.starts_with(std::string(kLayoutFileName) + " [");
}

// The result points into the table of CardLayouts, which stays unchanged once built, so callers
// may keep it but must not free it.
const CardLayout* LayoutOfMessage(const uint8_t* message)
{
    return CardLayouts().Find(CardKindOf(message));
}

std::string CardKindName(char kind)
{
    // Zero is the kind of a record not yet decoded and is named like a resident card. An unknown
    // 'Q' gives "?Q".
    if (const CardLayout* layout = CardLayouts().Find(kind == '\0' ? kResidentKind : kind))
        return layout->name;
    return std::string("?") + kind;
}
