// The built-in card layouts and a site's layout file over them.
#include "common/record/card_layout.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kLayoutFileName = "CardLayout.ini";
constexpr const char* kBlankSection = "blank";

// The file's key of each field, in CardField order.
constexpr const char* kFieldKeys[kCardFieldCount] = {
    "Name",     "EnglishName", "Sex",        "Nation",     "Nationality", "BirthDate",  "Address",     "IdNumber",
    "Issuer",   "IssuerCode",  "ValidFrom",  "ValidTo",    "PassNumber",  "IssueCount", "CardVersion",
};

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
    const uint32_t length =
        GetPrivateProfileString(section, nullptr, "", buffer.data(), static_cast<uint32_t>(buffer.size()), path);
    std::vector<std::string> names;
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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "offset,length": both even, inside the block, and never over the kind character.
std::optional<FieldSpan> ParseSpan(std::string_view text)
{
    FieldSpan span;
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const std::string_view offset = text.substr(0, comma);
    const std::string_view length = text.substr(comma + 1);
    if (std::from_chars(offset.data(), offset.data() + offset.size(), span.offset).ptr != offset.data() + offset.size() ||
        std::from_chars(length.data(), length.data() + length.size(), span.length).ptr != length.data() + length.size())
        return std::nullopt;
    const bool inside = span.offset >= 0 && span.length > 0 && span.offset % 2 == 0 && span.length % 2 == 0 &&
                        span.offset + span.length <= 256;
    const bool overKind = span.offset <= kCardKindOffset && span.offset + span.length > kCardKindOffset;
    return inside && !overKind ? std::optional<FieldSpan>(span) : std::nullopt;
}

// The kind character a section names: "blank" or one printable ASCII character.
std::optional<char> SectionKind(std::string_view section)
{
    if (SameName(section, kBlankSection))
        return kResidentKind;
    if (section.size() == 1 && section[0] > ' ' && section[0] < 0x7F && section[0] != '?')
        return section[0];
    return std::nullopt;
}

std::optional<CardFace> FaceOfKind(const CardLayoutTable& table, std::string_view text)
{
    const std::optional<char> kind = SectionKind(text);
    const CardLayout* layout = kind ? table.Find(*kind) : nullptr;
    return layout ? std::optional<CardFace>(layout->face) : std::nullopt;
}

void ApplySection(CardLayoutTable& table, const std::string& section, char kind, const char* path)
{
    auto found = std::find_if(table.layouts.begin(), table.layouts.end(), [&](const CardLayout& l) { return l.kind == kind; });
    CardLayout* layout = found == table.layouts.end() ? nullptr : &*found;
    if (layout == nullptr) {
        const std::optional<CardFace> face = FaceOfKind(table, ReadValue(section.c_str(), "Face", path));
        if (!face)
            return;
        CardLayout added;
        added.kind = kind;
        added.face = *face;
        added.name = GbkFromUtf8(FaceName(*face));
        table.layouts.push_back(added);
        layout = &table.layouts.back();
    }
    for (const std::string& key : NameList(section.c_str(), path)) {
        const std::string value = ReadValue(section.c_str(), key.c_str(), path);
        if (SameName(key, "KindName") && !value.empty())
            layout->name = value;
        for (int f = 0; f < kCardFieldCount; ++f) {
            if (!SameName(key, kFieldKeys[f]))
                continue;
            if (value.empty())
                layout->fields[static_cast<size_t>(f)] = FieldSpan{};
            else if (const std::optional<FieldSpan> span = ParseSpan(value))
                layout->fields[static_cast<size_t>(f)] = *span;
        }
    }
}

} // namespace

const CardLayout* CardLayoutTable::Find(char kind) const
{
    const auto at = std::find_if(layouts.begin(), layouts.end(), [&](const CardLayout& l) { return l.kind == kind; });
    return at == layouts.end() ? nullptr : &*at;
}

char CardKindOf(const uint8_t* message)
{
    const unsigned unit = message[kCardKindOffset] | message[kCardKindOffset + 1] << 8;
    if (unit == 0 || unit == ' ')
        return kResidentKind;
    return unit > ' ' && unit < 0x7F ? static_cast<char>(unit) : '?';
}

CardLayoutTable BuiltInCardLayouts()
{
    using F = CardField;
    CardLayoutTable table;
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

CardLayoutTable ApplyCardLayoutFile(CardLayoutTable base, const char* gbkPath)
{
    for (const std::string& section : NameList(nullptr, gbkPath))
        if (const std::optional<char> kind = SectionKind(section))
            ApplySection(base, section, *kind, gbkPath);
    return base;
}

const CardLayoutTable& CardLayouts()
{
    static const CardLayoutTable table =
        ApplyCardLayoutFile(BuiltInCardLayouts(), (CurrentDirGbk() + "/" + kLayoutFileName).c_str());
    return table;
}

const CardLayout* LayoutOfMessage(const uint8_t* message)
{
    return CardLayouts().Find(CardKindOf(message));
}

std::string CardKindName(char kind)
{
    if (const CardLayout* layout = CardLayouts().Find(kind == '\0' ? kResidentKind : kind))
        return layout->name;
    return std::string("?") + kind;
}
