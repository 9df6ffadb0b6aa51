// Applying the history's changes to the desk's blacklist file.
#include "store/desk/local_blacklist.h"

#include "common/files/blacklist_file.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_edit.h"
#include "platform/profile_file.h"
#include "platform/profile_lines.h"
#include "store/data/store_blacklist.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr std::string_view kSection = "BlackList";

bool FitsAsKey(std::string_view number)
{
    return !number.empty() && IsSafeProfileText(number) && number.find('=') == std::string_view::npos &&
           number.front() != '[' && number.front() != ';' && TrimProfileBlanks(number) == number;
}

// The lines appended in one piece at the end of the section (made when missing).
std::string WithLinesAppended(std::string bytes, const std::string& lines)
{
    if (lines.empty())
        return bytes;
    const std::optional<ProfileSectionSpan> span = FindProfileSectionSpan(bytes, kSection);
    const size_t at = span ? span->end : bytes.size();
    const std::string head = span ? "" : "[BlackList]\r\n";
    const bool needsBreak = at > 0 && bytes[at - 1] != '\n' && bytes[at - 1] != '\r';
    return bytes.insert(at, (needsBreak ? "\r\n" : "") + head + lines);
}

// Names as the profile layer matches them: the same length, equal but for the case of
// single-byte letters.
struct ProfileNameLess {
    bool operator()(std::string_view a, std::string_view b) const
    {
        return a.size() != b.size() ? a.size() < b.size() : GbkCompareNoCase(a, b) < 0;
    }
};

// One pass over the section: a number listed twice shows the value of its first line,
// as a lookup of it finds (a lookup per line would make a long list cost its square).
std::vector<BlacklistLine> LinesOf(std::string_view bytes)
{
    std::vector<BlacklistLine> lines;
    const std::optional<ProfileSectionSpan> span = FindProfileSectionSpan(bytes, kSection);
    if (!span)
        return lines;
    std::vector<std::string_view> names;
    std::map<std::string_view, std::string_view, ProfileNameLess> firstValues;
    ForEachProfileLine(bytes.substr(span->body, span->end - span->body), [&](const ProfileLine& line) {
        const ParsedProfileLine parsed = ParseProfileLine(line.text);
        if (parsed.kind != ProfileLineKind::Key)
            return;
        names.push_back(parsed.name);
        firstValues.emplace(parsed.name, parsed.value);
    });
    for (const std::string_view name : names)
        lines.push_back({std::string(name), std::string(StripProfileQuotes(firstValues.at(name)))});
    return lines;
}

// Removes every line of the number (a file edited by hand may list it twice).
void RemoveEntry(std::string& bytes, std::string_view number)
{
    for (;;) {
        const std::optional<ProfileSectionSpan> span = FindProfileSectionSpan(bytes, kSection);
        if (!span || !FindProfileKeyAt(bytes, *span, number))
            return;
        DeleteProfileKey(bytes, kSection, number);
    }
}

} // namespace

std::string BlacklistKey(std::string_view number)
{
    std::string key(number);
    std::transform(key.begin(), key.end(), key.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return key;
}

std::vector<BlacklistLine> ReadLocalBlacklist(const std::string& gbkPath)
{
    return LinesOf(ReadWholeFile(gbkPath).bytes.view());
}

std::string ApplyBlacklistChanges(std::string_view fileBytes, const std::vector<BlacklistChange>& changes)
{
    std::string bytes(fileBytes);
    std::set<std::string> listed;
    for (const BlacklistLine& line : LinesOf(bytes))
        listed.insert(BlacklistKey(line.number));
    // Additions wait in order and go in as one piece at the end; a delete removes a waiting
    // addition, or the line already in the file.
    std::vector<BlacklistChange> added;
    for (const BlacklistChange& change : changes) {
        if (!FitsAsKey(change.number))
            continue;
        const std::string key = BlacklistKey(change.number);
        if (change.action == BlacklistChange::Action::Add) {
            if (listed.insert(key).second)
                added.push_back(change);
            continue;
        }
        if (!listed.erase(key))
            continue;
        const auto waiting = std::find_if(added.begin(), added.end(),
                                          [&](const BlacklistChange& a) { return BlacklistKey(a.number) == key; });
        if (waiting != added.end())
            added.erase(waiting);
        else
            RemoveEntry(bytes, change.number);
    }
    std::string lines;
    for (const BlacklistChange& change : added)
        lines += change.number + "=" + BlacklistOneLine(change.value) + "\r\n";
    return WithLinesAppended(std::move(bytes), lines);
}

bool ApplyBlacklistChangesToFile(const std::string& gbkPath, const std::vector<BlacklistChange>& changes)
{
    if (changes.empty())
        return true;
    bool unchanged = false;
    const bool written = UpdateProfileFile(gbkPath.c_str(), [&](std::string_view bytes) -> std::optional<std::string> {
        std::string next = ApplyBlacklistChanges(bytes, changes);
        unchanged = next == bytes;
        if (unchanged)
            return std::nullopt;
        return next;
    });
    return written || unchanged;
}
