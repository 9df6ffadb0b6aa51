// The links between a listed person's numbers in "blacklist.txt".
#include "same_person.h"

#include "blacklist_file.h"
#include "gbk.h"
#include "profile.h"

#include <algorithm>

namespace {

constexpr const char* kSection = "SamePerson";

std::string LinkOf(const std::string& number)
{
    char first[64] = {};
    GetPrivateProfileString(kSection, number.c_str(), "", first, sizeof first, BlacklistFilePath().c_str());
    return first;
}

// The section's keys in file order.
std::vector<std::string> LinkedNumbers()
{
    std::vector<char> buffer(65536);
    const uint32_t length = GetPrivateProfileString(kSection, nullptr, "", buffer.data(),
                                                    static_cast<uint32_t>(buffer.size()), BlacklistFilePath().c_str());
    std::vector<std::string> keys;
    for (size_t at = 0; at < length && buffer[at] != '\0';) {
        keys.emplace_back(buffer.data() + at);
        at += keys.back().size() + 1;
    }
    return keys;
}

} // namespace

std::vector<std::string> FurtherNumbers(const std::string& first)
{
    std::vector<std::string> further;
    for (const std::string& number : LinkedNumbers())
        if (number != first && LinkOf(number) == first)
            further.push_back(number);
    return further;
}

std::vector<std::string> SamePersonNumbers(const std::string& number)
{
    const std::string link = LinkOf(number);
    const std::string first = link.empty() ? number : link;
    std::vector<std::string> numbers{first};
    for (const std::string& further : FurtherNumbers(first))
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
    std::vector<ProfileWrite> writes;
    for (const std::string& linked : LinkedNumbers()) {
        const std::string first = LinkOf(linked);
        const auto listed = [&](const std::string& n) { return std::find(numbers.begin(), numbers.end(), n) != numbers.end(); };
        if (listed(linked) || listed(first))
            writes.push_back({kSection, linked, std::nullopt});
    }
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
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        numbers.push_back(text.substr(at, end - at));
        at = end;
    }
    return numbers;
}
