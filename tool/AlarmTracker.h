// AlarmTracker: which alarm events reach the operator's command. An alarm runs it once when it is
// raised and once when it clears; while it stands nothing repeats it, unless reminders are asked
// for, which repeat its raising every `repeat`.
#pragma once

#include "tool/WatchEvent.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

class AlarmTracker {
public:
    using Clock = std::chrono::steady_clock;

    // repeat: zero for no reminders.
    explicit AlarmTracker(std::chrono::milliseconds repeat) : m_repeat(repeat) {}

    // True when the event is to run the command: a raising of an alarm that is not standing, or
    // the clearing of one that is.
    bool Admit(const WatchEvent& event, Clock::time_point now);
    bool Standing(const std::string& alarm) const { return m_standing.count(alarm) != 0; }
    // The alarm ends without its clearing (what raised it has gone): the next raising runs the
    // command again.
    void Forget(const std::string& alarm) { m_standing.erase(alarm); }
    // The reminders due by now: each a standing alarm's raising with its count ("CLAM_REMINDER").
    std::vector<WatchEvent> Reminders(Clock::time_point now);

private:
    struct StandingAlarm {
        WatchEvent raised;
        Clock::time_point last;
        int reminders = 0;
    };
    std::chrono::milliseconds m_repeat;
    std::map<std::string, StandingAlarm> m_standing;
};
