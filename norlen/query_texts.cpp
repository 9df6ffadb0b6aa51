// Time keys, time stamps, the name filter and the totals line of the record query.
#include "norlen/query_texts.h"

#include "platform/gbk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

std::string TimeKey(const SystemTime& time)
{
    char key[50];
    std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return key;
}

namespace {

constexpr size_t kKeyDigits = 14;

// The number a fourteen-digit key spells, or nullopt for any other key.
std::optional<uint64_t> KeyNumber(std::string_view key)
{
    if (key.size() != kKeyDigits)
        return std::nullopt;
    uint64_t number = 0;
    for (const char c : key) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return number;
}

// The number of the time's key when the key has fourteen digits (every field within its width).
std::optional<uint64_t> TimeNumber(const SystemTime& time)
{
    if (time.wYear > 9999 || time.wMonth > 99 || time.wDay > 99 || time.wHour > 99 || time.wMinute > 99 ||
        time.wSecond > 99)
        return std::nullopt;
    uint64_t number = time.wYear;
    for (const uint16_t field : {time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond})
        number = number * 100 + field;
    return number;
}

} // namespace

bool TimeKeyWithin(const SystemTime& time, const char* startKey, const char* endKey)
{
    const auto start = KeyNumber(startKey);
    const auto end = KeyNumber(endKey);
    const auto key = TimeNumber(time);
    if (start && end && key)
        return *start <= *key && *key <= *end;
    const std::string text = TimeKey(time);
    return std::strcmp(startKey, text.c_str()) <= 0 && std::strcmp(text.c_str(), endKey) <= 0;
}

std::string TimeStampText(const SystemTime& time)
{
    char text[50];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    return text;
}

std::string NameFilterFromTyped(std::string_view typed)
{
    // A GBK trail byte is never below 0x40, so every 0x20 byte is a blank of its own.
    std::string name(typed);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

int PageCountFor(int total)
{
    return total <= 0 ? 0 : (total - 1) / kRowsPerPage + 1;
}

std::string TotalsText(int total, int page, int pageCount)
{
    if (total <= 0)
        return GbkFromUtf8("总计：0条记录");
    const int first = page * kRowsPerPage - (kRowsPerPage - 1);
    const int last = page >= pageCount ? total : page * kRowsPerPage;
    char text[160];
    std::snprintf(text, sizeof text, "总计：%d条记录  当前记录：%d ～ %d  页数：%d/%d", total, first,
                  last, page, pageCount);
    return GbkFromUtf8(text);
}
