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
} // namespace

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

bool TimeKeyWithin(const SystemTime& time, const char* startKey, const char* endKey)
{
    const auto start = KeyNumber(startKey);
    const auto end = KeyNumber(endKey);
    const auto key = TimeKeyNumber(time);
    if (start && end && key)
        return *start <= *key && *key <= *end;
    const std::string text = TimeKey(time);
    return std::strcmp(startKey, text.c_str()) <= 0 && std::strcmp(text.c_str(), endKey) <= 0;
}

namespace {

// As "%0*d" prints a field: at least width digits, more when the value needs them.
void AppendDigits(std::string& text, unsigned value, int width)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = n; pad < width; ++pad)
        text += '0';
    while (n > 0)
        text += digits[--n];
}

} // namespace

std::string TimeStampText(const SystemTime& time)
{
    // Formatted by hand: every shown row and every exported one has one.
    std::string text;
    text.reserve(20);
    AppendDigits(text, time.wYear, 4);
    for (const auto [separator, field] : {std::pair{'-', time.wMonth}, std::pair{'-', time.wDay},
                                          std::pair{' ', time.wHour}, std::pair{':', time.wMinute},
                                          std::pair{':', time.wSecond}}) {
        text += separator;
        AppendDigits(text, field, 2);
    }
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
