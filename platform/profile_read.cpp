// Answering profile reads: value, name lists, integers and structs.
#include "platform/profile_read.h"

#include "platform/profile_lines.h"
#include "platform/profile_values.h"

#include <cstring>

// Answers profile reads in two layers. LineProfileLookup finds names and values by scanning its
// bytes anew for each question and returns views into them, so those bytes must outlive the
// answers. The Read functions accept whichever lookup they are given, trim the arguments, choose
// between value and default, strip quotes and copy into the caller's buffer. An integer read goes
// through the string read, whereas a struct read asks the lookup directly and so is not bound by a
// text buffer's length.
std::vector<std::string_view> LineProfileLookup::SectionNames() const
{
    std::vector<std::string_view> names;
    for (size_t at = NextProfileHeader(m_bytes, 0); at < m_bytes.size();) {
        const ProfileLine header = ProfileLineAt(m_bytes, at);
        names.push_back(ParseProfileLine(header.text).name);
        // The search resumes behind the header line; from at it would find the same header again.
        at = NextProfileHeader(m_bytes, at + header.size());
    }
    return names;
}

std::optional<std::vector<std::string_view>> LineProfileLookup::KeyNames(std::string_view section) const
{
    const auto span = FindProfileSectionSpan(m_bytes, section);
    // A missing section differs from one without keys: the first makes ReadProfileString use the
    // default, the second gives an empty list.
    if (!span)
        return std::nullopt;
    std::vector<std::string_view> names;
    ForEachProfileLine(m_bytes.substr(span->body, span->end - span->body), [&](const ProfileLine& line) {
        const ParsedProfileLine parsed = ParseProfileLine(line.text);
        if (parsed.kind == ProfileLineKind::Key)
            names.push_back(parsed.name);
    });
    return names;
}

std::optional<std::string_view> LineProfileLookup::Value(std::string_view section, std::string_view key) const
{
    const auto span = FindProfileSectionSpan(m_bytes, section);
    const auto at = span ? FindProfileKeyAt(m_bytes, *span, key) : std::nullopt;
    if (!at)
        return std::nullopt;
    // A key with nothing after its '=' gives an empty view rather than nullopt, so a string read
    // returns "" and not the default.
    return ParseProfileLine(ProfileLineAt(m_bytes, *at).text).value;
}

uint32_t ReadProfileString(const ProfileLookup& lookup, const char* section, const char* key,
                           const char* defaultValue, char* buffer, uint32_t size)
{
    // The copy helpers subtract from size, which would wrap around at zero.
    if (size == 0 || !buffer)
        return 0;
    // An empty name cannot stand in a zero-separated list, so lists leave it out.
    const auto withoutEmpty = [](std::vector<std::string_view> names) {
        std::erase_if(names, [](std::string_view name) { return name.empty(); });
        return names;
    };
    if (!section)
        return CopyProfileNameList(withoutEmpty(lookup.SectionNames()), buffer, size);
    if (!key) {
        const auto names = lookup.KeyNames(TrimSpaces(section));
        if (names)
            return CopyProfileNameList(withoutEmpty(*names), buffer, size);
        // The default is returned as a list of one name: "x" in a 10-byte buffer becomes 'x' and
        // two zeros, and the result is 2.
        return CopyProfileNameList(withoutEmpty({ProfileDefault(defaultValue)}), buffer, size);
    }
    if (const auto value = lookup.Value(TrimSpaces(section), TrimSpaces(key)))
        return CopyProfileValue(StripProfileQuotes(*value), buffer, size);
    // The default loses its trailing spaces but keeps its quotes, unlike a stored value.
    return CopyProfileValue(ProfileDefault(defaultValue), buffer, size);
}

uint32_t ReadProfileInt(const ProfileLookup& lookup, const char* section, const char* key, int defaultValue)
{
    // The value is read into a 30-byte buffer first, as Windows does, so at most 29
    // bytes take part in the parse.
    char text[30];
    // A missing key and an empty value both read as length 0, so both give defaultValue; -1 comes
    // back as 4294967295.
    if (!section || !key || ReadProfileString(lookup, section, key, "", text, sizeof text) == 0)
        return static_cast<uint32_t>(defaultValue);
    // Text that does not start with a number, such as "abc", gives 0 here and not the default.
    return ParseProfileInt(text);
}

bool ReadProfileStruct(const ProfileLookup& lookup, const char* section, const char* key, void* buffer,
                       uint32_t size)
{
    if (!section || !key || !buffer)
        return false;
    const auto value = lookup.Value(TrimSpaces(section), TrimSpaces(key));
    // Decoding goes into a separate string, so buffer stays untouched when the length, a digit or
    // the checksum is wrong. For size 2, the bytes 01 02 must be stored as "010203".
    const auto bytes = value ? DecodeProfileStruct(StripProfileQuotes(*value), size) : std::nullopt;
    if (!bytes)
        return false;
    std::memcpy(buffer, bytes->data(), size);
    return true;
}
