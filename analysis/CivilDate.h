// Dates of the proleptic Gregorian calendar counted in days since 1970-01-01: the one calendar
// arithmetic of the product (record times, the report's axis, the machine's local time).
#pragma once

#include <cstdint>

inline constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate
{
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
};

std::int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(std::int64_t days);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// The day of a count of seconds since 1970-01-01 00:00:00 (earlier ones too).
inline std::int64_t DayOf(std::int64_t seconds)
{
    return seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}
