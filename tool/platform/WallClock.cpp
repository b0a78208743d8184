/*
 * Writes an instant as local time, deriving the UTC offset from the local calendar fields and the
 * instant's own seconds.
 */
#include "tool/platform/WallClock.h"

#include "analysis/CivilDate.h"

#include <cstdio>
#include <ctime>

std::string LocalTimeText(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // The local fields are read as if they were UTC, so the difference is the offset: 14:00 local
    // at 12:00 UTC gives 7200 s, 120 minutes, "+02:00".
    const long long asIfUtc = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * kSecondsPerDay +
                              local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const long long offsetMinutes = (asIfUtc - static_cast<long long>(seconds)) / 60;
    const long long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}
