// The group closure alarm: at least K of the healthy animals closed together for at least T.
#pragma once

#include "analysis/BehaviourEvent.h"
#include "analysis/BehaviourSettings.h"
#include "data/ChannelTable.h"

#include <array>
#include <cstdint>

// The group as the animals' state machines left it after a record (bit n-1 for clam n).
struct GroupView
{
    std::uint16_t healthy = 0; // healthy, with a known valve
    std::uint16_t closed = 0;  // healthy and in a closure (micro-closures are not)
    std::uint16_t closing = 0; // healthy and closed, not yet for the shortest closure
    std::uint16_t open = 0;    // healthy and open
    // Since when each closed animal's present closure lasts (index n-1 for clam n; null for the
    // others): the animals' own moments, valid while the record is observed.
    std::array<const EventMoment*, kClamCount> closedSince{};
};

class GroupAlarm
{
public:
    enum class State : std::uint8_t {
        Idle,     // fewer than K closed
        Pending,  // K or more closed, not yet for T
        Raised,   // the alarm stands
        Clearing, // the alarm stands; fewer than K closed since animals reopened, not yet for the clear time
    };

    explicit GroupAlarm(const GroupSettings& settings) : m_settings(settings) {}

    // After every record.
    void Observe(const GroupView& group, const EventMoment& now, EventSink& events);
    // Nothing was seen since the last record: a closing group is timed afresh; an alarm that
    // stands goes on until animals are seen to reopen.
    void Interrupt();
    void Finish(const EventMoment& last, EventSink& events) const;

    State Current() const { return m_state; }
    bool Standing() const { return m_state == State::Raised || m_state == State::Clearing; }
    // No healthy animal is left, after there were some: whether the group is closed is not known.
    bool Undetermined() const { return m_undetermined; }
    // K for a number of healthy animals.
    int Needed(int healthy) const;

private:
    BehaviourEvent Event(EventKind kind, EventPhase phase, const EventMoment& at) const;
    void StepUndetermined(int healthy, const EventMoment& now, EventSink& events);
    // The undetermined episode from m_undeterminedSince: no animals closed, `healthy` healthy.
    BehaviourEvent UndeterminedEvent(EventPhase phase, const EventMoment& at, int healthy) const;

    const GroupSettings& m_settings;
    State m_state = State::Idle;
    EventMoment m_since;      // when K or more were closed
    EventMoment m_belowSince; // when fewer than K were closed again
    std::uint16_t m_animals = 0;
    int m_closed = 0;
    int m_healthy = 0;
    int m_needed = 0;
    // Animals last seen in a closure: one seen open again has reopened.
    std::uint16_t m_lastSeenClosed = 0;
    bool m_determined = false; // some animal was healthy with a known valve
    bool m_undetermined = false;
    EventMoment m_undeterminedSince;
};
