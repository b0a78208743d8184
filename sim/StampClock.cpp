/*
 * Turns calendar dates into seconds since 1970 and back with integer arithmetic alone, and makes
 * record stamps from them. Parsing goes from text to day number to seconds, and formatting
 * retraces that path. A clock keeps the last text it made and makes a new one when the second
 * changes. In simulated mode the second follows from the record index, so foretelling a stamp
 * gives the text that stamping will give and leaves the kept one alone.
 */
#include "sim/StampClock.h"

#include <ctime>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back (the era
// arithmetic of 400-year cycles, valid for any year).
// Apart from the monitor's own on purpose: the decoder's tests check that one against these stamps.
std::int64_t DayNumberOfDate(std::int64_t year, int month, int day)
{
    // Years are counted from March so that the leap day comes last; January and February belong to
    // the year before. 2024-02-29 becomes year 2023, day of year 365.
    year -= month <= 2;
    // Division truncates towards zero, so a negative year is moved down first: year -1 gives era
    // -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The fraction yields the days before a month counted from March: 0 for March, 31 for April,
    // 61 for May.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01,
    // which therefore gets number 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CalendarDate {
    std::int64_t year;
    int month, day;
};

CalendarDate DateOfDayNumber(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365. Day 1460, the leap day that ends year 3,
    // would otherwise land in year 4; here 1459 / 365 gives 3.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February go back to the year that the count from March took them out of.
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

// The decimal number of `count` digits at `text`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    // Rounds down for a positive divisor, so second -1 falls on day -1 at 23:59:59 instead of on
    // day 0 with a negative time.
    return value / divisor - (value % divisor < 0);
}

}  // namespace

std::optional<CalendarSeconds> ParseDateTime(std::string_view text)
{
    // YYYY-MM-DD HH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    if (year < 1000 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::nullopt;
    // No upper limit on the day was checked above. An impossible one runs into a later month, as
    // 2023-02-29 becomes 1 March, and the way back exposes it.
    const std::int64_t days = DayNumberOfDate(year, month, day);
    const CalendarDate back = DateOfDayNumber(days);
    if (back.month != month || back.day != day)  // 31 April, 29 February of a common year
        return std::nullopt;
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::string FormatDateTime(CalendarSeconds seconds)
{
    const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const std::int64_t inDay = seconds - days * kSecondsPerDay;
    const CalendarDate date = DateOfDayNumber(days);
    // Written digit by digit: a big capture makes one of these for every record.
    std::string text = "0000-00-00 00:00:00";
    // Fills `count` digits leftwards from just before `end`, with leading zeros: put(7, 3, 2)
    // writes "03" at positions 5 and 6. Higher digits than fit are dropped.
    const auto put = [&text](std::size_t end, std::int64_t value, int count) {
        for (int i = 1; i <= count; ++i, value /= 10)
            text[end - i] = static_cast<char>('0' + value % 10);
    };
    put(4, date.year, 4);
    put(7, date.month, 2);
    put(10, date.day, 2);
    put(13, inDay / 3600, 2);
    put(16, inDay / 60 % 60, 2);
    put(19, inDay % 60, 2);
    return text;
}

CalendarSeconds LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DayNumberOfDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * kSecondsPerDay +
           local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

StampClock StampClock::Simulated(CalendarSeconds start, std::chrono::milliseconds step)
{
    StampClock clock;
    clock.m_simulated = true;
    clock.m_start = start;
    clock.m_step = step;
    return clock;
}

// The reference is to the kept text, which a later call may overwrite. The wall clock ignores the
// index.
const std::string& StampClock::Stamp(std::uint64_t index)
{
    if (m_simulated) {
        const CalendarSeconds seconds = SimulatedSeconds(index);
        // An empty optional differs from every value, so the first call makes the text.
        if (m_stampSecond != seconds) {
            m_stampSecond = seconds;
            m_stamp = FormatDateTime(seconds);
        }
        return m_stamp;
    }
    const std::time_t now = std::time(nullptr);
    if (m_stampSecond != now) {
        m_stampSecond = now;
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        m_stamp = text;
    }
    return m_stamp;
}

std::optional<std::string> StampClock::Foretell(std::uint64_t index) const
{
    if (!m_simulated)
        return std::nullopt;
    return FormatDateTime(SimulatedSeconds(index));
}

CalendarSeconds StampClock::SimulatedSeconds(std::uint64_t index) const
{
    // Multiplying before dividing keeps the fractions of a second: a step of 1500 ms gives offsets
    // 0, 1, 3, 4.
    return m_start + static_cast<CalendarSeconds>(index * static_cast<std::uint64_t>(m_step.count()) / 1000);
}
