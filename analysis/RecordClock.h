// The time of each record and the clock the behaviour runs on.
#pragma once

#include "analysis/CaptureRecord.h"
#include "analysis/History.h"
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
    // A step of the records' own times longer than this many record periods is a gap in the data,
    // unless the lines kept arriving at their period: then the station's clock was set forward.
    double gapPeriods = 3.0;
    // The records read: those outside it are passed over as if the capture had not held them.
    TimeRange range;
};

// A record's time is its leading field's date-time; else start + (line - 1) * period; else none.
// The clock (seconds) the behaviour runs on follows the records' own times from the first record
// that carries one, for a capture whose lines carry them, and never goes back: where a record's
// time goes back (a clock set back, summer time ending, a line out of order), or jumps forward
// while lines kept arriving at their period, the clock goes on by the step the lines took (their
// arrival, else the record period) and the record says how far its time stepped beyond that. A
// line without its own time among lines with one keeps the clock where it was. In a capture
// whose lines carry no time, the clock is the time from `start`, or the time the bytes arrived
// when fed live, else (line - 1) * period. The record period is learnt only from times the
// records or their arrival gave.
class RecordClock
{
public:
    static constexpr double kDefaultPeriod = 1.0;

    explicit RecordClock(const TimeSettings& settings);

    // The time a leading field gives (with the station's offset), or none.
    std::optional<Timestamp> OwnTime(const char* leadingBegin, const char* leadingEnd) const;
    // The time of a line whose leading field gives none: from `start`, or none.
    std::optional<Timestamp> GeneratedTime(std::uint64_t line) const;
    // For a line with values: time and clock. own: OwnTime of its leading field.
    void Stamp(CaptureRecord& record, const std::optional<Timestamp>& own, std::optional<double> arrival);
    // For a line without values: only the time from `start`; the clock stays.
    void StampWithoutValues(CaptureRecord& record) const;

    // The given period, or the median of the last steps between records (once a few are known).
    std::optional<double> Period() const { return m_period; }
    // Records at which the time stepped (see above).
    std::uint64_t Steps() const { return m_stepCount; }
    const TimeRange& Range() const { return m_settings.range; }
    // Lines with values but no date-time of their own in a capture whose lines carry one, and
    // the first of them.
    std::uint64_t Untimed() const { return m_timed ? m_untimed : 0; }
    LinePosition FirstUntimed() const { return m_firstUntimed; }
    // For pieces of a capture read apart: such lines whether or not a record carried its own
    // time, and whether one did.
    std::uint64_t UntimedLines() const { return m_untimed; }
    bool Timed() const { return m_timed; }
    void Restart();

private:
    double OwnTimeClock(CaptureRecord& record, double own, std::optional<double> arrival);
    double OtherClock(CaptureRecord& record, std::optional<double> arrival);
    void LearnStep(double step);

    TimeSettings m_settings;
    double m_nominalPeriod;
    std::optional<double> m_period;
    double m_clock = 0.0;
    bool m_started = false;
    bool m_timed = false;       // a record carried its own time
    double m_offset = 0.0;      // clock less the own time of the last record that carried one
    double m_lastOwnTime = 0.0; // that time's instant
    std::optional<double> m_lastArrival;
    std::uint64_t m_stepCount = 0;
    std::uint64_t m_untimed = 0;
    LinePosition m_firstUntimed;
    // The last steps seen, for the median.
    static constexpr std::size_t kSteps = 15;
    static constexpr std::size_t kStepsToLearn = 5;
    std::array<double, kSteps> m_steps{};
    std::size_t m_learnt = 0;
};
