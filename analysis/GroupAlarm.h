// The group closure alarm: at least K of the healthy animals closed together for at least T.
#pragma once

#include "analysis/BehaviourEvent.h"
#include "analysis/BehaviourSettings.h"

#include <cstdint>

class GroupAlarm
{
public:
    enum class State : std::uint8_t {
        Idle,     // fewer than K closed
        Pending,  // K or more closed, not yet for T
        Raised,   // the alarm stands
        Clearing, // the alarm stands; fewer than K closed, not yet for the clear time
    };

    explicit GroupAlarm(const GroupSettings& settings) : m_settings(settings) {}

    // After every record: which healthy animals are closed (bit n-1 for clam n) and how many are healthy.
    void Observe(std::uint16_t closedHealthy, int healthy, const EventMoment& now, EventSink& events);
    void Finish(const EventMoment& last, EventSink& events) const;

    State Current() const { return m_state; }
    bool Standing() const { return m_state == State::Raised || m_state == State::Clearing; }
    // K for a number of healthy animals.
    int Needed(int healthy) const;

private:
    BehaviourEvent Event(EventPhase phase, const EventMoment& at) const;

    const GroupSettings& m_settings;
    State m_state = State::Idle;
    EventMoment m_since;      // when K or more were first closed
    EventMoment m_belowSince; // when fewer than K were first closed again
    std::uint16_t m_animals = 0;
    int m_closed = 0;
    int m_healthy = 0;
    int m_needed = 0;
};
