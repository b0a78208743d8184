// AlarmTracker: which events reach the outlets (the operator's command, the broker). What stands
// between a raising and a clearing reaches them once when it is raised and once when it clears,
// each animal's apart; while it stands nothing repeats it, unless reminders are asked for, which
// repeat its raising every `repeat`. An event said once (a gap in the data) always reaches them.
#pragma once

#include "tool/watch/WatchEvent.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

class AlarmTracker {
public:
    using Clock = std::chrono::steady_clock;

    // repeat: zero for no reminders.
    explicit AlarmTracker(std::chrono::milliseconds repeat) : m_repeat(repeat) {}

    // True when the event is to reach the outlets: one said once, a raising of what is not
    // standing, or the clearing of what is.
    bool Admit(const WatchEvent& event, Clock::time_point now);
    // Takes `raised` as standing without it reaching the outlets: what they were told before a
    // restart. It replaces a raising standing under the same key.
    void Restore(const WatchEvent& raised, Clock::time_point now);
    bool Standing(const std::string& key) const { return m_standing.count(key) != 0; }
    // The raisings that stand, in the order of their keys.
    std::vector<WatchEvent> StandingEvents() const;
    // The reminders due by now: each a standing raising with its count ("CLAM_REMINDER").
    std::vector<WatchEvent> Reminders(Clock::time_point now);
    // When the next reminder is due; never without reminders or what stands.
    Clock::time_point NextReminder() const;

private:
    struct StandingAlarm {
        WatchEvent raised;
        Clock::time_point last;
        int reminders = 0;
    };
    std::chrono::milliseconds m_repeat;
    std::map<std::string, StandingAlarm> m_standing;
};
