#include "tool/AlarmTracker.h"

bool AlarmTracker::Admit(const WatchEvent& event, Clock::time_point now)
{
    if (event.alarm.empty())
        return false;
    const auto found = m_standing.find(event.alarm);
    if (event.raised) {
        if (found != m_standing.end())
            return false;
        m_standing.emplace(event.alarm, StandingAlarm{event, now, 0});
        return true;
    }
    if (found == m_standing.end())
        return false;
    m_standing.erase(found);
    return true;
}

std::vector<WatchEvent> AlarmTracker::Reminders(Clock::time_point now)
{
    std::vector<WatchEvent> due;
    if (m_repeat.count() <= 0)
        return due;
    for (auto& [name, standing] : m_standing) {
        if (now - standing.last < m_repeat)
            continue;
        standing.last = now;
        ++standing.reminders;
        due.push_back(WithField(standing.raised, "reminder", std::to_string(standing.reminders)));
    }
    return due;
}
