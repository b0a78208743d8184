#include "analysis/GroupAlarm.h"

#include <bitset>

int GroupAlarm::Needed(int healthy) const
{
    if (m_settings.count)
        return *m_settings.count;
    return healthy > 1 ? (healthy + 1) / 2 : 1;
}

BehaviourEvent GroupAlarm::Event(EventPhase phase, const EventMoment& at) const
{
    BehaviourEvent event;
    event.kind = EventKind::GroupAlarm;
    event.phase = phase;
    event.at = at;
    event.start = m_since;
    event.end = at;
    event.animals = m_animals;
    event.closed = m_closed;
    event.healthy = m_healthy;
    event.needed = m_needed;
    return event;
}

void GroupAlarm::Observe(std::uint16_t closedHealthy, int healthy, const EventMoment& now, EventSink& events)
{
    const int closed = static_cast<int>(std::bitset<16>(closedHealthy).count());
    const int needed = Needed(healthy);
    const bool together = healthy > 0 && closed >= needed;
    if (m_state == State::Idle || m_state == State::Pending || together) {
        m_animals = closedHealthy;
        m_closed = closed;
        m_healthy = healthy;
        m_needed = needed;
    }
    switch (m_state) {
    case State::Idle:
        if (together) {
            m_state = State::Pending;
            m_since = now;
        }
        break;
    case State::Pending:
        if (!together)
            m_state = State::Idle;
        break;
    case State::Raised:
        if (!together) {
            m_state = State::Clearing;
            m_belowSince = now;
        }
        break;
    case State::Clearing:
        if (together)
            m_state = State::Raised;
        break;
    }
    if (m_state == State::Pending && now.clock - m_since.clock >= m_settings.holdSeconds) {
        m_state = State::Raised;
        events.OnEvent(Event(EventPhase::Begin, now));
    } else if (m_state == State::Clearing && now.clock - m_belowSince.clock >= m_settings.clearSeconds) {
        m_state = State::Idle;
        BehaviourEvent event = Event(EventPhase::End, now);
        event.end = m_belowSince;
        event.duration = m_belowSince.clock - m_since.clock;
        events.OnEvent(event);
    }
}

void GroupAlarm::Finish(const EventMoment& last, EventSink& events) const
{
    if (!Standing())
        return;
    BehaviourEvent event = Event(EventPhase::Open, last);
    event.duration = last.clock - m_since.clock;
    events.OnEvent(event);
}
