// StampClock: the date-time that leads each record: the wall clock when the record is made, or a
// simulated clock that starts at a given time and advances by a fixed step from record to record.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Calendar time with no time zone, as seconds since 1970-01-01 00:00:00 of the same calendar.
using CalendarSeconds = std::int64_t;

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", years 1000 to 9999; nothing for any other text
// or for a day or time that does not exist.
std::optional<CalendarSeconds> ParseDateTime(std::string_view text);
// "YYYY-MM-DD HH:MM:SS".
std::string FormatDateTime(CalendarSeconds seconds);
// The wall clock as the local calendar time.
CalendarSeconds LocalNow();

class StampClock {
public:
    static StampClock Wall() { return StampClock(); }
    // Record k (from 0) carries start + k * step, whatever the pace at which records go out; a
    // calendar clock, so no daylight-saving change ever makes it jump or repeat.
    static StampClock Simulated(CalendarSeconds start, std::chrono::milliseconds step);

    // The date-time field of record `index` (from 0).
    const std::string& Stamp(std::uint64_t index);
    // The field record `index` will carry, if the clock is simulated.
    std::optional<std::string> Foretell(std::uint64_t index) const;

private:
    StampClock() = default;
    CalendarSeconds SimulatedSeconds(std::uint64_t index) const;

    bool m_simulated = false;
    CalendarSeconds m_start = 0;
    std::chrono::milliseconds m_step{0};
    // The last field made, for the second it shows: records come many to a second.
    std::optional<std::int64_t> m_stampSecond;
    std::string m_stamp;
};
