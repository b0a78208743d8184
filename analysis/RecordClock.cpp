/*
 * Gives each record its time and a clock that does not run backwards. A record with its own time
 * moves the clock by that time plus an offset, which absorbs the steps found so far; the others
 * take a generated time, the arrival or the line number. Steps between records feed a median that
 * serves as the record period, which in turn decides what counts as a jump. Records must be
 * stamped in reading order, since each result builds on the last.
 */
#include "analysis/RecordClock.h"

#include <algorithm>

RecordClock::RecordClock(const TimeSettings& settings)
    : m_settings(settings), m_nominalPeriod(settings.period.value_or(kDefaultPeriod)), m_period(settings.period)
{
    if (m_settings.start)
        m_settings.start = m_settings.start->WithDefaultOffset(m_settings.utcOffsetMinutes);
}

std::optional<Timestamp> RecordClock::GeneratedTime(std::uint64_t line) const
{
    if (!m_settings.start)
        return std::nullopt;
    return m_settings.start->Plus(static_cast<double>(line - 1) * m_nominalPeriod);
}

std::optional<Timestamp> RecordClock::OwnTime(const char* leadingBegin, const char* leadingEnd) const
{
    std::optional<Timestamp> own;
    if (leadingBegin != nullptr && (own = ParseTimestamp(leadingBegin, leadingEnd)))
        own = own->WithDefaultOffset(m_settings.utcOffsetMinutes);
    return own;
}

void RecordClock::Stamp(CaptureRecord& record, const std::optional<Timestamp>& own, std::optional<double> arrival)
{
    record.clockStep.reset();
    double clock;
    if (own) {
        record.time = own;
        clock = OwnTimeClock(record, own->Instant(), arrival);
    } else {
        record.time = GeneratedTime(record.line);
        clock = OtherClock(record, arrival);
    }
    // Stored only after the clock is worked out, which needs the arrival of the record before.
    if (arrival)
        m_lastArrival = arrival;
    m_clock = clock;
    m_started = true;
    record.clock = clock;
}

double RecordClock::OwnTimeClock(CaptureRecord& record, double own, std::optional<double> arrival)
{
    const double period = m_period.value_or(m_nominalPeriod);
    double clock;
    if (!m_started) {
        clock = own;
    } else if (!m_timed) {
        // The lines before carried no time of their own (noise, or a line cut in two): the clock
        // goes on from them.
        clock = m_clock + period;
    } else {
        const double step = own - m_lastOwnTime;
        const std::optional<double> arrived =
            arrival && m_lastArrival && *arrival > *m_lastArrival ? std::optional<double>(*arrival - *m_lastArrival)
                                                                  : std::nullopt;
        const bool keptArriving = arrived && *arrived <= m_settings.gapPeriods * period;
        // With own times 100, 101, 50, a period of 1 and no arrivals, the third record gets clock
        // 102 and a clock step of -52. The offset becomes 52, so an own time of 51 next gives 103.
        // A long forward step without arrivals is taken as a gap, and the clock follows it.
        if (step < 0 || (step > m_settings.gapPeriods * period && keptArriving)) {
            const double taken = arrived.value_or(period);
            clock = m_clock + taken;
            record.clockStep = step - taken;
            ++m_stepCount;
        } else {
            clock = own + m_offset;
            if (!m_settings.period && step > 0)
                LearnStep(step);
        }
    }
    m_timed = true;
    m_offset = clock - own;
    m_lastOwnTime = own;
    return clock;
}

double RecordClock::OtherClock(CaptureRecord& record, std::optional<double> arrival)
{
    ++m_untimed;
    if (m_firstUntimed.line == 0)
        m_firstUntimed = record.Position();
    if (m_timed)
        return m_clock;
    double clock;
    bool measured = false;
    if (record.time) {
        clock = record.time->Instant();
    } else if (arrival) {
        clock = *arrival;
        measured = true;
    } else {
        clock = static_cast<double>(record.line - 1) * m_nominalPeriod;
    }
    // An earlier time holds the clock still instead of turning it back.
    if (m_started && clock < m_clock)
        return m_clock;
    if (m_started && measured && !m_settings.period && clock > m_clock)
        LearnStep(clock - m_clock);
    return clock;
}

void RecordClock::StampWithoutValues(CaptureRecord& record) const
{
    record.time = GeneratedTime(record.line);
    record.clock = m_clock;
    record.clockStep.reset();
}

// The steps sit in a ring that overwrites the oldest. No estimate is made before five are known;
// after that each step renews it until the ring is full. For an even number, the upper of the two
// middle steps is taken.
void RecordClock::LearnStep(double step)
{
    m_steps[m_learnt % kSteps] = step;
    ++m_learnt;
    const std::size_t known = std::min(m_learnt, kSteps);
    // Sorting fifteen numbers every eighth step keeps the estimate fresh at no measurable cost.
    if (known < kStepsToLearn || (known == kSteps && m_learnt % 8 != 0))
        return;
    std::array<double, kSteps> sorted = m_steps;
    std::nth_element(sorted.begin(), sorted.begin() + known / 2, sorted.begin() + known);
    m_period = sorted[known / 2];
}

void RecordClock::Restart()
{
    // Everything but the settings starts afresh.
    *this = RecordClock(m_settings);
}
