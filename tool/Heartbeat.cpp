#include "tool/Heartbeat.h"

#include <algorithm>

Heartbeat::Heartbeat(Duration stale, Duration period, Clock::time_point start)
    : m_stale(stale), m_period(period), m_last(start)
{
}

Heartbeat::Duration Heartbeat::LearntPeriod() const
{
    if (m_period.count() > 0)
        return m_period;
    // The median of the last intervals: one long silence does not stretch the limit.
    if (m_intervalCount < 3)
        return Duration(0);
    const std::size_t count = std::min(m_intervalCount, m_intervals.size());
    std::array<Duration, 9> sorted = m_intervals;
    std::nth_element(sorted.begin(), sorted.begin() + count / 2, sorted.begin() + count);
    return sorted[count / 2];
}

Heartbeat::Duration Heartbeat::Limit() const
{
    return std::max(m_stale, 3 * LearntPeriod());
}

bool Heartbeat::Line(Clock::time_point now, bool live)
{
    if (live && m_lastLive) {
        m_intervals[m_intervalCount % m_intervals.size()] = std::chrono::duration_cast<Duration>(now - m_last);
        ++m_intervalCount;
    }
    m_last = now;
    m_lastLive = live;
    m_silence = Duration(0);
    const bool cleared = m_standing;
    m_standing = false;
    return cleared;
}

bool Heartbeat::Check(Clock::time_point now)
{
    m_silence = std::chrono::duration_cast<Duration>(now - m_last);
    if (m_standing || m_silence < Limit())
        return false;
    m_standing = true;
    return true;
}
