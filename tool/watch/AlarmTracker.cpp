/*
 * Holds the standing raisings in a map by event key: Admit enters and removes them, and the
 * reminder methods walk the same map. The caller passes in the time.
 */
#include "tool/watch/AlarmTracker.h"

#include <algorithm>

bool AlarmTracker::Admit(const WatchEvent& event, Clock::time_point now)
{
    if (event.change == Change::Once)
        return true;
    const std::string key = event.Key();
    const auto found = m_standing.find(key);
    if (event.change == Change::Raised) {
        if (found != m_standing.end())
            return false;
        m_standing.emplace(key, StandingAlarm{event, now, 0});
        return true;
    }
    if (found == m_standing.end())
        return false;
    m_standing.erase(found);
    return true;
}

void AlarmTracker::Restore(const WatchEvent& raised, Clock::time_point now)
{
    // The reminder clock starts at `now` with a count of zero, so the first reminder comes a whole
    // interval after the restore.
    m_standing.insert_or_assign(raised.Key(), StandingAlarm{raised, now, 0});
}

std::vector<WatchEvent> AlarmTracker::StandingEvents() const
{
    std::vector<WatchEvent> events;
    for (const auto& [key, standing] : m_standing)
        events.push_back(standing.raised);
    return events;
}

AlarmTracker::Clock::time_point AlarmTracker::NextReminder() const
{
    Clock::time_point next = Clock::time_point::max();
    if (m_repeat.count() > 0)
        for (const auto& [key, standing] : m_standing)
            next = std::min(next, standing.last + m_repeat);
    return next;
}

std::vector<WatchEvent> AlarmTracker::Reminders(Clock::time_point now)
{
    std::vector<WatchEvent> due;
    if (m_repeat.count() <= 0)
        return due;
    for (auto& [key, standing] : m_standing) {
        if (now - standing.last < m_repeat)
            continue;
        // Counted from this call, not from when it was due: with a repeat of 10 minutes, a first
        // call at minute 35 gives one reminder, and the next is due at minute 45.
        standing.last = now;
        ++standing.reminders;
        due.push_back(WithField(standing.raised, "reminder", static_cast<std::uint64_t>(standing.reminders)));
    }
    return due;
}
