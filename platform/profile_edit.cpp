// In-place edits on the raw lines of a profile file.
#include "profile_edit.h"

#include "profile_lines.h"

#include <initializer_list>
#include <vector>

namespace {

size_t OffsetOf(std::string_view bytes, const ProfileLine& line)
{
    return static_cast<size_t>(line.text.data() - bytes.data());
}

size_t EndOf(std::string_view bytes, const ProfileLine& line)
{
    return OffsetOf(bytes, line) + line.text.size() + line.terminator.size();
}

// The bytes with [from, to) replaced by the pieces, copied once (files can be large).
std::string Splice(std::string_view bytes, size_t from, size_t to, std::initializer_list<std::string_view> pieces)
{
    std::string out;
    size_t size = bytes.size() - (to - from);
    for (std::string_view piece : pieces)
        size += piece.size();
    out.reserve(size);
    out.append(bytes.substr(0, from));
    for (std::string_view piece : pieces)
        out.append(piece);
    return out.append(bytes.substr(to));
}

bool EndsWithLineBreak(std::string_view bytes)
{
    return bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
}

} // namespace

std::string ProfileSetKey(std::string_view bytes, std::string_view section, std::string_view key,
                          std::string_view value)
{
    section = TrimSpaces(section);
    key = TrimSpaces(key);
    const std::vector<ProfileLine> lines = SplitProfileLines(bytes);
    const auto range = FindProfileSection(lines, section);
    if (!range) {
        const std::string_view breakFirst = EndsWithLineBreak(bytes) ? "" : "\r\n";
        return Splice(bytes, bytes.size(), bytes.size(), {breakFirst, "[", section, "]\r\n", key, "=", value, "\r\n"});
    }

    if (const auto keyLine = FindProfileKey(lines, *range, key)) {
        const ProfileLine& line = lines[*keyLine];
        const size_t valueStart = OffsetOf(bytes, line) + line.text.find('=') + 1;
        const std::string_view terminator = line.terminator.empty() ? "\r\n" : line.terminator;
        return Splice(bytes, valueStart, EndOf(bytes, line), {value, terminator});
    }

    size_t after = range->header;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (ParseProfileLine(lines[i].text).kind == ProfileLineKind::Key)
            after = i;
    }
    const size_t at = EndOf(bytes, lines[after]);
    const std::string_view breakFirst = lines[after].terminator.empty() ? "\r\n" : "";
    return Splice(bytes, at, at, {breakFirst, key, "=", value, "\r\n"});
}

std::string ProfileDeleteKey(std::string_view bytes, std::string_view section, std::string_view key)
{
    const std::vector<ProfileLine> lines = SplitProfileLines(bytes);
    const auto range = FindProfileSection(lines, TrimSpaces(section));
    const auto keyLine = range ? FindProfileKey(lines, *range, TrimSpaces(key)) : std::nullopt;
    if (!keyLine)
        return std::string(bytes);
    return Splice(bytes, OffsetOf(bytes, lines[*keyLine]), EndOf(bytes, lines[*keyLine]), {});
}

std::string ProfileDeleteSection(std::string_view bytes, std::string_view section)
{
    const std::vector<ProfileLine> lines = SplitProfileLines(bytes);
    const auto range = FindProfileSection(lines, TrimSpaces(section));
    if (!range)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    out.append(bytes.substr(0, OffsetOf(bytes, lines[range->header])));
    for (size_t i = range->header + 1; i < range->end; ++i) {
        const ProfileLineKind kind = ParseProfileLine(lines[i].text).kind;
        if (kind == ProfileLineKind::Comment || kind == ProfileLineKind::Blank)
            out.append(bytes.substr(OffsetOf(bytes, lines[i]), EndOf(bytes, lines[i]) - OffsetOf(bytes, lines[i])));
    }
    const size_t rest = range->end < lines.size() ? OffsetOf(bytes, lines[range->end]) : bytes.size();
    return out.append(bytes.substr(rest));
}

bool IsSafeProfileText(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}
