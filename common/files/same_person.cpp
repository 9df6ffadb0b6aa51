// The links between a listed person's numbers in "blacklist.txt".
#include "common/files/same_person.h"

#include "common/files/blacklist_file.h"
#include "platform/gbk.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/profile_lines.h"
#include "platform/profile_read.h"

#include <algorithm>

namespace {

// Keeps the links one level deep: the key is a further number and its value the person's first.
// SamePersonLinks reads the file anew on each call and holds nothing between calls; the lookups
// and the unlinking filter its list, while linking writes without reading first. Both changes go
// out as one batch, and an empty batch counts as success without touching the file.
constexpr const char* kSection = "SamePerson";

} // namespace

std::vector<std::pair<std::string, std::string>> SamePersonLinks()
{
    std::vector<std::pair<std::string, std::string>> links;
    const auto bytes = ReadFileBytes(BlacklistFilePath());
    if (!bytes)
        return links;
    const LineProfileLookup lookup(*bytes);
    for (const std::string_view further : lookup.KeyNames(kSection).value_or(std::vector<std::string_view>())) {
        // A key with an empty value, or one naming itself, is no link; a self-link would make
        // SamePersonNumbers return the first number twice.
        const std::string first(StripProfileQuotes(lookup.Value(kSection, further).value_or("")));
        if (!first.empty() && further != first)
            links.emplace_back(further, first);
    }
    return links;
}

std::vector<std::string> FurtherNumbers(const std::string& first)
{
    std::vector<std::string> further;
    for (const auto& [number, itsFirst] : SamePersonLinks())
        if (itsFirst == first)
            further.push_back(number);
    return further;
}

std::vector<std::string> SamePersonNumbers(const std::string& number)
{
    const auto links = SamePersonLinks();
    const auto link = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.first == number; });
    // The link is followed once only: with A=B and B=C, asking for A gives B, A and never reaches
    // C. Callers should therefore link to a first number that has no link of its own.
    const std::string first = link == links.end() ? number : link->second;
    std::vector<std::string> numbers{first};
    for (const auto& [further, itsFirst] : links)
        if (itsFirst == first)
            numbers.push_back(further);
    return numbers;
}

bool LinkSamePerson(const std::string& first, const std::vector<std::string>& further)
{
    std::vector<ProfileWrite> writes;
    for (const std::string& number : further)
        if (number != first)
            writes.push_back({kSection, number, first});
    return writes.empty() || WritePrivateProfileBatch(BlacklistFilePath().c_str(), writes);
}

bool UnlinkSamePerson(const std::vector<std::string>& numbers)
{
    const auto listed = [&](const std::string& n) { return std::find(numbers.begin(), numbers.end(), n) != numbers.end(); };
    std::vector<ProfileWrite> writes;
    // A first number takes all its links with it: with 2=1 and 3=1, unlinking 1 drops both, while
    // unlinking 2 leaves 3=1.
    for (const auto& [further, first] : SamePersonLinks())
        if (listed(further) || listed(first))
            writes.push_back({kSection, further, std::nullopt});
    return writes.empty() || WritePrivateProfileBatch(BlacklistFilePath().c_str(), writes);
}

std::vector<std::string> SplitTypedNumbers(std::string_view gbkText)
{
    static const std::string fullWidthComma = GbkFromUtf8("，");
    static const std::string fullWidthBlank = GbkFromUtf8("　");
    std::string text(gbkText);
    for (const std::string& wide : {fullWidthComma, fullWidthBlank})
        for (size_t at = text.find(wide); at != std::string::npos; at = text.find(wide))
            text.replace(at, wide.size(), " ");
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<std::string> numbers;
    size_t at = 0;
    // Runs of separators give no empty entries: "12, 34" becomes "12", two blanks, "34", and
    // yields two numbers. After the last number end is npos, so substr takes the rest and the next
    // search ends the loop.
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        numbers.push_back(text.substr(at, end - at));
        at = end;
    }
    return numbers;
}
