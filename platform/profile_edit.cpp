// In-place edits on the raw lines of a profile file.
#include "profile_edit.h"

#include "profile_lines.h"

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
    const std::string newLine = std::string(key) + "=" + std::string(value) + "\r\n";

    const auto range = FindProfileSection(lines, section);
    if (!range) {
        std::string out(bytes);
        if (!EndsWithLineBreak(bytes))
            out += "\r\n";
        return out + "[" + std::string(section) + "]\r\n" + newLine;
    }

    if (const auto keyLine = FindProfileKey(lines, *range, key)) {
        const ProfileLine& line = lines[*keyLine];
        const size_t valueStart = OffsetOf(bytes, line) + line.text.find('=') + 1;
        const std::string_view terminator = line.terminator.empty() ? "\r\n" : line.terminator;
        return std::string(bytes.substr(0, valueStart)) + std::string(value) + std::string(terminator) +
               std::string(bytes.substr(EndOf(bytes, line)));
    }

    size_t after = range->header;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (ParseProfileLine(lines[i].text).kind == ProfileLineKind::Key)
            after = i;
    }
    const size_t at = EndOf(bytes, lines[after]);
    const std::string breakFirst = lines[after].terminator.empty() ? "\r\n" : "";
    return std::string(bytes.substr(0, at)) + breakFirst + newLine + std::string(bytes.substr(at));
}

std::string ProfileDeleteKey(std::string_view bytes, std::string_view section, std::string_view key)
{
    const std::vector<ProfileLine> lines = SplitProfileLines(bytes);
    const auto range = FindProfileSection(lines, TrimSpaces(section));
    const auto keyLine = range ? FindProfileKey(lines, *range, TrimSpaces(key)) : std::nullopt;
    if (!keyLine)
        return std::string(bytes);
    const ProfileLine& line = lines[*keyLine];
    return std::string(bytes.substr(0, OffsetOf(bytes, line))) + std::string(bytes.substr(EndOf(bytes, line)));
}

std::string ProfileDeleteSection(std::string_view bytes, std::string_view section)
{
    const std::vector<ProfileLine> lines = SplitProfileLines(bytes);
    const auto range = FindProfileSection(lines, TrimSpaces(section));
    if (!range)
        return std::string(bytes);
    std::string out(bytes.substr(0, OffsetOf(bytes, lines[range->header])));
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
