// Local time as the archive's time record, and an instant in a person's words.
#include "platform/systime.h"

#include <QDateTime>

#include <sys/time.h>
#include <ctime>

// Splits a single clock reading into local calendar fields, so the seconds and milliseconds belong
// to the same instant. The C library counts years from 1900 and months from 0, hence the two
// offsets.
SystemTime GetLocalTime()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    localtime_r(&tv.tv_sec, &local);
    SystemTime t{};
    t.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    t.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.wDay = static_cast<uint16_t>(local.tm_mday);
    t.wHour = static_cast<uint16_t>(local.tm_hour);
    t.wMinute = static_cast<uint16_t>(local.tm_min);
    t.wSecond = static_cast<uint16_t>(local.tm_sec);
    // Cuts rather than rounds, so 999999 microseconds gives 999.
    t.wMilliseconds = static_cast<uint16_t>(tv.tv_usec / 1000);
    return t;
}

std::string LocalClockText(long long atMs, long long nowMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime();
    return at.toString(at.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm")).toStdString();
}
