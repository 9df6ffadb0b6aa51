// Splitting and classifying the lines of a profile file.
#include "platform/profile_lines.h"

#include "platform/gbk.h"

#include <algorithm>
#include <cstring>

namespace {

// Cuts raw bytes into lines, classifies them, and finds sections and keys by offset. ProfileLineAt
// is the basic step: a walk adds the size of the line it returns to reach the next one. The
// section search on bytes jumps from header to header and parses header lines alone, while the key
// search parses the lines of one span until a name matches. Results are views or offsets into the
// caller's bytes, so they go stale once those bytes change.
bool IsProfileBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\x1a'; }

// Index of the first byte equal to wanted that is not the trail byte of a GBK pair. A
// trail byte is 0x40 or above, so a lead byte before "=" (or "]") stands alone.
size_t FindGbkAware(std::string_view text, char wanted)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == wanted)
            return i;
        // Both bytes of a pair are passed over together, so a trail byte that equals ']' (0x5D)
        // does not cut a section name short. A lead byte at the very end has no partner and is
        // passed alone.
        if (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x40)
            ++i;
    }
    return std::string_view::npos;
}

bool IsSectionNamed(std::string_view text, std::string_view section)
{
    // The header test comes first because a key or bare line also parses to a name, which could
    // equal the section's.
    return IsProfileSectionLine(text) && ProfileNamesEqual(ParseProfileLine(text).name, section);
}

} // namespace

ProfileLine ProfileLineAt(std::string_view bytes, size_t at)
{
    const char* const start = bytes.data() + at;
    const char* const end = bytes.data() + bytes.size();
    // memchr keeps this fast on archive-sized files.
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    // The search for CR stops at the LF, so a CR in a later line is not taken for this line's end.
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<size_t>((lf ? lf : end) - start)));
    const char* stop = cr ? cr : lf ? lf : end;
    size_t termLength = 0;
    // A CR LF pair counts as one terminator of two bytes; a CR as the very last byte counts one,
    // and the bound check keeps the look at the next byte inside the buffer. In "a\rb\n" the first
    // line is "a" with one terminator byte, and the next starts at "b".
    if (cr)
        termLength = (cr + 1 < end && cr[1] == '\n') ? 2 : 1;
    else if (lf)
        termLength = 1;
    return {std::string_view(start, static_cast<size_t>(stop - start)), std::string_view(stop, termLength)};
}

std::vector<ProfileLine> SplitProfileLines(std::string_view bytes)
{
    std::vector<ProfileLine> lines;
    ForEachProfileLine(bytes, [&](const ProfileLine& line) { lines.push_back(line); });
    return lines;
}

bool IsProfileSectionLine(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsProfileBlank(text[i]))
        ++i;
    return i < text.size() && text[i] == '[';
}

std::string_view TrimProfileBlanks(std::string_view text)
{
    while (!text.empty() && IsProfileBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsProfileBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view StripProfileQuotes(std::string_view value)
{
    // The length test keeps a single quote character from serving as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

ParsedProfileLine ParseProfileLine(std::string_view text)
{
    const std::string_view body = TrimProfileBlanks(text);
    if (body.empty())
        return {ProfileLineKind::Blank, {}, {}};
    if (body.front() == '[') {
        const std::string_view inside = body.substr(1);
        // Without a ']' the search gives npos and the rest of the line becomes the name. Text
        // after the ']' is ignored: "[ Main ] x" is named "Main".
        return {ProfileLineKind::Section, TrimProfileBlanks(inside.substr(0, FindGbkAware(inside, ']'))), {}};
    }
    if (body.front() == ';')
        return {ProfileLineKind::Comment, {}, {}};
    // The first '=' divides the line, so "a=b=c" has name "a" and value "b=c". A line such as "=x"
    // is still a key line, with an empty name.
    const size_t equals = FindGbkAware(body, '=');
    if (equals == std::string_view::npos)
        return {ProfileLineKind::Bare, body, {}};
    return {ProfileLineKind::Key, TrimProfileBlanks(body.substr(0, equals)),
            TrimProfileBlanks(body.substr(equals + 1))};
}

bool ProfileNamesEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && GbkCompareNoCase(a, b) == 0;
}

std::optional<ProfileSectionRange> FindProfileSection(const std::vector<ProfileLine>& lines,
                                                      std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!IsSectionNamed(lines[i].text, section))
            continue;
        // The section runs to the next header of whatever name, so a repeated section of the same
        // name is not merged into it.
        size_t end = i + 1;
        while (end < lines.size() && !IsProfileSectionLine(lines[end].text))
            ++end;
        return ProfileSectionRange{i, end};
    }
    return std::nullopt;
}

size_t NextProfileHeader(std::string_view bytes, size_t at)
{
    // A header line is the first '[' whose line holds only blanks before it; jumping from
    // '[' to '[' skips the long value lines of the archive without looking at them.
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // An offset past the end is clamped, which leaves nothing to scan and returns bytes.size().
    const char* const from = begin + std::min(at, bytes.size());
    for (const char* open = from; open < end;) {
        open = static_cast<const char*>(std::memchr(open, '[', static_cast<size_t>(end - open)));
        if (!open)
            break;
        // Steps back over blanks to the start of the line, so "  [a]" yields the offset of its
        // first blank. In "k=[1]" the step back meets '=', and the scan goes on behind that '['.
        const char* lineStart = open;
        while (lineStart > from && IsProfileBlank(lineStart[-1]))
            --lineStart;
        // Reaching from counts as reaching a line start, so at has to be one; from the middle of a
        // line, a '[' inside a value could pass for a header.
        if (lineStart == from || lineStart[-1] == '\n' || lineStart[-1] == '\r')
            return static_cast<size_t>(lineStart - begin);
        ++open;
    }
    return bytes.size();
}

std::optional<ProfileSectionSpan> FindProfileSectionSpan(std::string_view bytes, std::string_view section)
{
    for (size_t at = NextProfileHeader(bytes, 0); at < bytes.size();) {
        const ProfileLine header = ProfileLineAt(bytes, at);
        const size_t body = at + header.size();
        const size_t end = NextProfileHeader(bytes, body);
        if (IsSectionNamed(header.text, section))
            return ProfileSectionSpan{at, body, end};
        // The end of a rejected section is already the next header, or bytes.size(), which ends
        // the loop.
        at = end;
    }
    return std::nullopt;
}

std::optional<size_t> FindProfileKeyAt(std::string_view bytes, ProfileSectionSpan span, std::string_view key)
{
    for (size_t at = span.body; at < span.end;) {
        const ProfileLine line = ProfileLineAt(bytes, at);
        const ParsedProfileLine parsed = ParseProfileLine(line.text);
        // The kind has to be tested as well, since a bare line "Size" also carries the name "Size"
        // but has no value.
        if (parsed.kind == ProfileLineKind::Key && ProfileNamesEqual(parsed.name, key))
            return at;
        at += line.size();
    }
    return std::nullopt;
}
