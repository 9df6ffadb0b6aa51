// The texts the record query builds and compares: time keys, the time stamp of a row,
// the name filter and the totals line. Pure functions; GBK in and out.
#pragma once

#include "platform/systime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr int kRowsPerPage = 40;

// "%04d%02d%02d%02d%02d%02d" of year, month, day, hour, minute and second: for such keys
// byte order is time order. Day of week and milliseconds take no part.
std::string TimeKey(const SystemTime& time);

// The number a fourteen-digit key spells, or nullopt for any other key.
std::optional<uint64_t> KeyNumber(std::string_view key);

// Whether the time's key lies between the two keys, both ends included, as the keys
// compare byte by byte. Keys of fourteen digits compare as numbers, so the usual case
// builds no text.
bool TimeKeyWithin(const SystemTime& time, const char* startKey, const char* endKey);

// "YYYY-MM-DD hh:mm:ss", the time stamp shown in a row and written to the sheet.
std::string TimeStampText(const SystemTime& time);

// The typed name with every ASCII blank removed wherever it stands; other white space
// (such as the full-width blank) stays.
std::string NameFilterFromTyped(std::string_view typed);

// Number of pages of 40 rows that hold total rows (0 for no rows).
int PageCountFor(int total);

// The totals line for a page on show: "总计：0条记录" without results, otherwise
// "总计：%d条记录  当前记录：%d ～ %d  页数：%d/%d" with the page's first and last row numbers.
std::string TotalsText(int total, int page, int pageCount);
