#include "analysis/GroupAlarm.h"

#include <algorithm>

namespace {

// The animals in a set, by halves of ever wider fields: no call to the library's bit count, which
// the target's instruction set may not have.
int Count(std::uint16_t animals)
{
    unsigned bits = animals;
    bits = (bits & 0x5555u) + ((bits >> 1) & 0x5555u);
    bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
    bits = (bits & 0x0f0fu) + ((bits >> 4) & 0x0f0fu);
    return static_cast<int>((bits & 0x00ffu) + (bits >> 8));
}

} // namespace

int GroupAlarm::Needed(int healthy) const
{
    if (m_settings.count)
        return *m_settings.count;
    return healthy > 1 ? (healthy + 1) / 2 : 1;
}

BehaviourEvent GroupAlarm::Event(EventKind kind, EventPhase phase, const EventMoment& at) const
{
    BehaviourEvent event;
    event.kind = kind;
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

void GroupAlarm::StepUndetermined(int healthy, const EventMoment& now, EventSink& events)
{
    m_determined = m_determined || healthy > 0;
    const bool undetermined = m_determined && healthy == 0;
    if (undetermined == m_undetermined)
        return;
    m_undetermined = undetermined;
    if (undetermined)
        m_undeterminedSince = now;
    events.OnEvent(UndeterminedEvent(undetermined ? EventPhase::Begin : EventPhase::End, now, healthy));
}

BehaviourEvent GroupAlarm::UndeterminedEvent(EventPhase phase, const EventMoment& at, int healthy) const
{
    BehaviourEvent event = Event(EventKind::GroupUndetermined, phase, at);
    event.start = m_undeterminedSince;
    event.duration = at.clock - m_undeterminedSince.clock;
    event.animals = 0;
    event.closed = 0;
    event.healthy = healthy;
    event.needed = healthy > 0 ? Needed(healthy) : 0;
    return event;
}

void GroupAlarm::Observe(const GroupView& group, const EventMoment& now, EventSink& events)
{
    const int healthy = Count(group.healthy);
    const int closed = Count(group.closed);
    const int needed = Needed(healthy);
    const bool together = healthy > 0 && closed >= needed;
    const bool reopened = (m_lastSeenClosed & group.open) != 0;
    m_lastSeenClosed = static_cast<std::uint16_t>((m_lastSeenClosed | group.closed) & ~group.open);
    StepUndetermined(healthy, now, events);

    if (m_state == State::Idle || m_state == State::Pending || together) {
        m_animals = group.closed;
        m_closed = closed;
        m_healthy = healthy;
        m_needed = needed;
    }
    switch (m_state) {
    case State::Idle:
        if (together) {
            // The group has been closed since the K-th of its closures began: a closure is
            // known to be one only once it has lasted the shortest closure.
            std::array<const EventMoment*, kClamCount> starts{};
            const auto last = std::copy_if(group.closedSince.begin(), group.closedSince.end(), starts.begin(),
                                           [](const EventMoment* since) { return since != nullptr; });
            const auto kth = starts.begin() + (needed - 1);
            std::nth_element(starts.begin(), kth, last,
                             [](const EventMoment* a, const EventMoment* b) { return a->clock < b->clock; });
            m_since = **kth;
            m_state = State::Pending;
        }
        break;
    case State::Pending:
        if (!together)
            m_state = State::Idle;
        break;
    case State::Raised:
        // Only animals seen to reopen end an alarm: one that loses its data or its health while
        // closed leaves the count without saying that the group has opened.
        if (!together && reopened) {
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
        events.OnEvent(Event(EventKind::GroupAlarm, EventPhase::Begin, now));
    } else if (m_state == State::Clearing && healthy > 0 && now.clock - m_belowSince.clock >= m_settings.clearSeconds &&
               closed + Count(group.closing) < needed) {
        // Closures still too young to count could bring the group back: the alarm ends once they
        // have turned out to be micro-closures.
        m_state = State::Idle;
        BehaviourEvent event = Event(EventKind::GroupAlarm, EventPhase::End, now);
        event.end = m_belowSince;
        event.duration = m_belowSince.clock - m_since.clock;
        events.OnEvent(event);
    }
}

void GroupAlarm::Interrupt()
{
    if (m_state == State::Pending)
        m_state = State::Idle;
    else if (m_state == State::Clearing)
        m_state = State::Raised;
}

void GroupAlarm::Finish(const EventMoment& last, EventSink& events) const
{
    if (m_undetermined)
        events.OnEvent(UndeterminedEvent(EventPhase::Ongoing, last, 0));
    if (!Standing())
        return;
    BehaviourEvent event = Event(EventKind::GroupAlarm, EventPhase::Ongoing, last);
    event.duration = last.clock - m_since.clock;
    events.OnEvent(event);
}
