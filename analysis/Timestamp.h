// Record times: the date-time a record's leading field carries, read and written as ISO 8601.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A civil date and time with what is known of its zone. A time without a zone is the station's
// local time and stays so: nothing here invents one.
struct Timestamp
{
    enum class Zone : std::uint8_t { None, Utc, Offset };

    std::int64_t civilSeconds = 0; // the wall clock reading, in seconds since 1970-01-01 00:00:00
    std::int32_t micros = 0;       // 0 to 999,999
    std::uint8_t fractionDigits = 0; // how many the text gave (at most 6 are kept)
    Zone zone = Zone::None;
    std::int16_t offsetMinutes = 0; // for Zone::Offset: local time minus UTC

    // Seconds on one line for every record: UTC when the zone is known, the wall clock otherwise.
    double Instant() const;
    // Later by `seconds` (at least 0), keeping the zone and enough fraction digits to show it.
    Timestamp Plus(double seconds) const;
    // A time without a zone gets the given offset; one with a zone keeps it.
    Timestamp WithDefaultOffset(std::optional<int> offsetMinutes) const;
};

// "YYYY-MM-DD HH:MM:SS" or with 'T', then optionally '.' and fraction digits, then optionally 'Z' or
// an offset "+hh:mm" / "-hh:mm" (also "+hhmm", "+hh"); spaces and tabs around it are allowed.
// Anything else, or a date or time that does not exist (leap seconds included), gives nothing.
std::optional<Timestamp> ParseTimestamp(const char* begin, const char* end);
std::optional<Timestamp> ParseTimestamp(const std::string& text);

// "Z", "+hh:mm", "-hh:mm", "+hhmm", "+hh" (also "UTC" and "0"): the offset in minutes.
std::optional<int> ParseUtcOffset(const std::string& text);

// "YYYY-MM-DDTHH:MM:SS", the fraction when there is one, then "Z" or "+hh:mm" when the zone is known.
constexpr std::size_t kTimestampTextMax = 40;
// Writes into out (kTimestampTextMax bytes at least), returns the end; no terminating zero.
char* FormatTimestamp(const Timestamp& time, char* out);
std::string FormatTimestamp(const Timestamp& time);
