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

void RecordClock::Stamp(CaptureRecord& record, const char* leadingBegin, const char* leadingEnd,
                        std::optional<double> arrival)
{
    std::optional<double> measured;
    if (leadingBegin != nullptr) {
        record.time = ParseTimestamp(leadingBegin, leadingEnd);
        if (record.time) {
            record.time = record.time->WithDefaultOffset(m_settings.utcOffsetMinutes);
            measured = record.time->Instant();
        }
    }
    double clock;
    if (measured) {
        clock = *measured;
    } else if ((record.time = GeneratedTime(record.line))) {
        clock = record.time->Instant();
    } else if (arrival) {
        measured = arrival;
        clock = *arrival;
    } else {
        clock = static_cast<double>(record.line - 1) * m_nominalPeriod;
    }

    if (m_started && clock < m_clock) {
        ++m_backSteps;
        clock = m_clock;
    } else if (m_started && measured && !m_settings.period && clock > m_clock) {
        LearnStep(clock - m_clock);
    }
    m_clock = clock;
    m_started = true;
    record.clock = clock;
}

void RecordClock::StampWithoutValues(CaptureRecord& record) const
{
    record.time = GeneratedTime(record.line);
    record.clock = m_clock;
}

void RecordClock::LearnStep(double step)
{
    m_steps[m_stepCount % kSteps] = step;
    ++m_stepCount;
    const std::size_t known = std::min(m_stepCount, kSteps);
    // Sorting fifteen numbers every eighth step keeps the estimate fresh at no measurable cost.
    if (known < kStepsToLearn || (known == kSteps && m_stepCount % 8 != 0))
        return;
    std::array<double, kSteps> sorted = m_steps;
    std::nth_element(sorted.begin(), sorted.begin() + known / 2, sorted.begin() + known);
    m_period = sorted[known / 2];
}

void RecordClock::Restart()
{
    m_period = m_settings.period;
    m_clock = 0.0;
    m_started = false;
    m_backSteps = 0;
    m_stepCount = 0;
}
