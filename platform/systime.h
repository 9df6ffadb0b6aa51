// The 16-byte local time record the archive stores: eight little-endian 16-bit fields.
#pragma once

#include <cstdint>

struct SystemTime {
    uint16_t wYear;
    uint16_t wMonth;     // 1-12
    uint16_t wDayOfWeek; // 0 = Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(SystemTime) == 16, "the stored time record is 16 bytes");

// The current local time.
SystemTime GetLocalTime();

#include <string>

// An instant (UTC ms since 1970) as a person reads it beside now: "HH:mm" in local time,
// "MM-dd HH:mm" when it is not today.
std::string LocalClockText(long long atMs, long long nowMs);
