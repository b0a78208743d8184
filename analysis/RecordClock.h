// The time of each record and the clock the behaviour runs on.
#pragma once

#include "analysis/CaptureRecord.h"
#include "analysis/Timestamp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

struct TimeSettings
{
    // The time of line 1 for lines whose leading field is no date-time; line n is then
    // start + (n - 1) * period.
    std::optional<Timestamp> start;
    // Seconds from one record to the next. Without it, times from `start` are one second apart
    // and the record period of the gap rule is learnt from the records' own times.
    std::optional<double> period;
    // What the station's clock is, for times that carry no zone.
    std::optional<int> utcOffsetMinutes;
};

// A record's time is its leading field's date-time; else start + (line - 1) * period; else none.
// Its clock (seconds) is that time's instant; for a record without a time, the time its bytes
// arrived when the reader is fed live, else (line - 1) * period. The record period is learnt only
// from times the records or their arrival gave. The clock never goes back: a step
// back (a clock set back, a line out of order) holds it where it was, and is counted.
class RecordClock
{
public:
    static constexpr double kDefaultPeriod = 1.0;

    explicit RecordClock(const TimeSettings& settings);

    // For a line with values: time and clock. leading: the leading field, or null when none.
    void Stamp(CaptureRecord& record, const char* leadingBegin, const char* leadingEnd,
               std::optional<double> arrival);
    // For a line without values: only the time from `start`; the clock stays.
    void StampWithoutValues(CaptureRecord& record) const;

    // The given period, or the median of the last steps between records (once a few are known).
    std::optional<double> Period() const { return m_period; }
    std::uint64_t BackSteps() const { return m_backSteps; }
    double Now() const { return m_clock; }
    void Restart();

private:
    std::optional<Timestamp> GeneratedTime(std::uint64_t line) const;
    void LearnStep(double step);

    TimeSettings m_settings;
    double m_nominalPeriod;
    std::optional<double> m_period;
    double m_clock = 0.0;
    bool m_started = false;
    std::uint64_t m_backSteps = 0;
    // The last steps seen, for the median.
    static constexpr std::size_t kSteps = 15;
    static constexpr std::size_t kStepsToLearn = 5;
    std::array<double, kSteps> m_steps{};
    std::size_t m_stepCount = 0;
};
