/*
 * Latches one alarm per silence: Check sets m_standing, which mutes further checks until Line
 * resets it and the time the silence is measured from.
 */
#include "tool/watch/Heartbeat.h"

#include <algorithm>

Heartbeat::Heartbeat(Duration stale, Clock::time_point start) : m_stale(stale), m_last(start) {}

Heartbeat::Duration Heartbeat::Limit() const
{
    // A period of 20 s lifts a stale limit of 30 s to 60 s; a period of 0, not yet known, leaves
    // it alone.
    return std::max(m_stale, 3 * m_period);
}

bool Heartbeat::Line(Clock::time_point now)
{
    m_last = now;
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

void Heartbeat::Stand(Clock::time_point since)
{
    m_last = since;
    m_standing = true;
}
