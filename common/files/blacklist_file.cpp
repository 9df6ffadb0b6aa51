// Lookups, adds and the lists of the blacklist file.
#include "common/files/blacklist_file.h"

#include "common/files/id_check.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/profile_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Lookups, adds and lists all work on one profile file whose path is worked out anew for each of
// them, so no state is kept here. An add first runs a lookup, then formats a stamped value and
// writes it under the number. The line it returns has the same shape as those LoadBlacklistEntries
// builds from the raw bytes, so EntryNumber can take the number back out of either.
constexpr const char* kSection = "BlackList";
constexpr size_t kMaxPath = 260; // terminator included
constexpr uint32_t kReasonSize = 20;
constexpr int kLastReasonKey = 99;

std::string ReadReason(const std::string& path, const char* key, const std::string& defaultText)
{
    // Holds 19 bytes and the terminator, so a longer reason comes back cut.
    char buffer[kReasonSize];
    GetPrivateProfileString("BlackReason", key, defaultText.c_str(), buffer, sizeof buffer, path.c_str());
    return buffer;
}

} // namespace

// Without a blank the find gives npos and the whole line is returned. The result points into the
// caller's text, which must outlive it.
std::string_view EntryNumber(std::string_view line) { return line.substr(0, line.find(' ')); }

std::string BlacklistFilePath() { return CurrentDirGbk() + "/blacklist.txt"; }

int IsBlacklisted(const char* idNumber)
{
    const std::string path = BlacklistFilePath();
    // A path of 259 bytes still fits with its terminator; one of 260 makes every number count as
    // not listed.
    if (!idNumber || path.size() + 1 > kMaxPath)
        return 0;
    char value[255];
    GetPrivateProfileString(kSection, idNumber, "NOTBLACK", value, sizeof value, path.c_str());
    return std::strcmp(value, "NOTBLACK") == 0 ? 0 : 1;
}

std::string BlacklistEntryValue(const char* idNumber)
{
    if (!idNumber)
        return std::string();
    char value[255];
    GetPrivateProfileString(kSection, idNumber, "", value, sizeof value, BlacklistFilePath().c_str());
    return value;
}

bool FindBlacklistEntry(const char* number)
{
    if (!number)
        return false;
    // Cutting a stamped value to 19 bytes, such as "2024-05-01 08:03:09", does no harm: only its
    // difference from the default matters.
    char value[20];
    GetPrivateProfileString(kSection, number, "notblank", value, sizeof value, BlacklistFilePath().c_str());
    return std::strcmp(value, "notblank") != 0;
}

std::string BlacklistOneLine(std::string_view text)
{
    std::string line(text);
    // One blank per character, so "\r\n" becomes two and the length stays. GBK trail bytes start
    // at 0x40, so no double-byte character is touched.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string FormatBlacklistValue(const SystemTime& time, std::string_view reason)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%4d-%02d-%02d %02d:%02d:%02d ; ", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return stamp + BlacklistOneLine(reason);
}

BlacklistAddResult AddBlacklistEntry(const char* number, std::string_view reason)
{
    if (!number || !IsIdNumberLength(std::strlen(number)))
        return {BlacklistAddStatus::NotANumber, std::string()};
    // Asked first because writing an existing key would replace its time and reason.
    if (FindBlacklistEntry(number))
        return {BlacklistAddStatus::AlreadyListed, number + GbkFromUtf8("已经存在")};
    const std::string value = FormatBlacklistValue(GetLocalTime(), reason);
    if (!WritePrivateProfileString(kSection, number, value.c_str(), BlacklistFilePath().c_str()))
        return {BlacklistAddStatus::WriteFailed, GbkFromUtf8("文件操作失败")};
    return {BlacklistAddStatus::Added, number + (" " + value)};
}

std::vector<std::string> LoadBlacklistReasons()
{
    const std::string path = BlacklistFilePath();
    std::vector<std::string> reasons = {
        ReadReason(path, "1", GbkFromUtf8("公安协查")),
        ReadReason(path, "2", GbkFromUtf8("公司内部协查")),
        ReadReason(path, "3", GbkFromUtf8("密码挂失")),
    };
    // Further reasons run from key 4 up to the first missing or empty one.
    for (int n = 4; n <= kLastReasonKey; ++n) {
        // Keys 4, 5 and 7 yield only 4 and 5: the gap at 6 ends the loop.
        std::string reason = ReadReason(path, std::to_string(n).c_str(), std::string());
        if (reason.empty())
            break;
        reasons.push_back(std::move(reason));
    }
    reasons.push_back(GbkFromUtf8("自定义"));
    return reasons;
}

std::vector<std::string> LoadBlacklistEntries()
{
    std::vector<std::string> entries;
    const auto bytes = ReadFileBytes(BlacklistFilePath());
    if (!bytes)
        return entries;
    // The list starts after a header spelled exactly "[BlackList]" at the start of a line
    // and ends at the next line that starts with "[".
    bool inSection = false;
    for (const ProfileLine& line : SplitProfileLines(*bytes)) {
        if (!inSection) {
            inSection = line.text.starts_with("[BlackList]");
            continue;
        }
        if (line.text.starts_with('['))
            break;
        const size_t equals = line.text.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string entry(line.text);
        // Only the first equals sign turns into a blank, so "ABC123456789012=a=b" gives
        // "ABC123456789012 a=b".
        entry[equals] = ' ';
        entries.push_back(std::move(entry));
    }
    return entries;
}
