// Heartbeat: the station's pulse, read from when complete lines reach the capture. No line for the
// stale limit raises "no data"; the next line clears it. The caller brings the time.
#pragma once

#include <chrono>

class Heartbeat {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // stale: the limit asked for. The limit in force is never less than three record periods.
    Heartbeat(Duration stale, Clock::time_point start);

    // The record period as far as it is known (the analysis learns it from the records).
    void SetPeriod(Duration period) { m_period = period; }
    // A complete line has arrived. True when this clears the alarm.
    bool Line(Clock::time_point now);
    // True when the alarm is raised by now.
    bool Check(Clock::time_point now);
    // The alarm stands already, the station silent since `since` (said before a restart): it is
    // not raised again, and the next line clears it.
    void Stand(Clock::time_point since);

    bool Standing() const { return m_standing; }
    Duration Limit() const;
    // When the alarm is raised unless a line comes first; never while it stands.
    Clock::time_point Deadline() const { return m_standing ? Clock::time_point::max() : m_last + Limit(); }
    // Since the last line (or the start) at the moment of the last Check.
    Duration Silence() const { return m_silence; }

private:
    Duration m_stale;
    Duration m_period{0};
    Clock::time_point m_last;
    bool m_standing = false;
    Duration m_silence{0};
};
