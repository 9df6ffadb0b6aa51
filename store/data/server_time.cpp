// A read's time as the server takes it: the desk's local time as written, and the same
// moment in UTC by the machine's zone.
#include "store/data/store_reads.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

bool ValidTime(const SystemTime& time)
{
    using namespace std::chrono;
    return year_month_day{year(time.wYear), month(time.wMonth), day(time.wDay)}.ok() && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

} // namespace

std::string ServerTimeText(const SystemTime& time)
{
    if (!ValidTime(time))
        return "1970-01-01 00:00:00.000";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return text;
}

std::string ServerUtcText(const SystemTime& time)
{
    if (!ValidTime(time))
        return std::string();
    std::tm local{};
    local.tm_year = time.wYear - 1900;
    local.tm_mon = time.wMonth - 1;
    local.tm_mday = time.wDay;
    local.tm_hour = time.wHour;
    local.tm_min = time.wMinute;
    local.tm_sec = time.wSecond;
    local.tm_isdst = -1; // the zone's own rule for that day
    const std::time_t seconds = std::mktime(&local);
    std::tm utc{};
    if (seconds == static_cast<std::time_t>(-1) || !gmtime_r(&seconds, &utc))
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, time.wMilliseconds);
    return text;
}
