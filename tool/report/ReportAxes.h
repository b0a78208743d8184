// The axes of the report: ticks and labels for time (dates or the time since the first record) and
// for values, and times and durations written as a person reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AxisTick
{
    double at = 0.0;    // on the scale: display seconds for time, the value for values
    std::string label;  // first line
    std::string second; // second line (a time axis's date where it changes), may be empty
};

// Time on a wall clock: display seconds count like Timestamp::civilSeconds (since 1970-01-01
// 00:00:00 of that clock). Elapsed time: display seconds since the first record.
enum class TimeAxisKind { WallClock, Elapsed };

// Ticks between from and to (display seconds) at the smallest round step that leaves at least
// minimumSpacing pixels between them on a scale of `pixels` for the span: seconds, minutes,
// hours, midnights, Mondays, first days of months or years on a wall clock; round elapsed times
// otherwise.
std::vector<AxisTick> TimeTicks(TimeAxisKind kind, double from, double to, double pixels, double minimumSpacing);

// "YYYY-MM-DD HH:MM:SS" of a wall-clock reading (display seconds, fractions dropped).
std::string WallClockText(double displaySeconds);
// "45 s", "12 min 5 s", "3 h 20 min", "2 d 4 h": the two largest units.
std::string DurationText(double seconds);

struct ValueAxis
{
    double low = 0.0;  // the scale's ends, a little beyond the data
    double high = 1.0;
    std::vector<AxisTick> ticks;
};

// Round ticks (steps of 1, 2, 2.5 or 5 times a power of ten), about `ticks` of them (one more at
// most), over the values from lowest to highest; a single value gets a scale around it.
ValueAxis ValueTicks(double lowest, double highest, int ticks);
