// Heartbeat: the station's pulse, read from when complete lines reach the capture. No line for the
// stale limit raises "no data"; the next line clears it. The caller brings the time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

class Heartbeat {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // stale: the limit asked for; period: the record period when known (zero: learnt from the
    // arrivals). The limit in force is never less than three record periods.
    Heartbeat(Duration stale, Duration period, Clock::time_point start);

    // A complete line has arrived; `live`: it was written while watched (a backlog read at full
    // speed says nothing about the period). True when this clears the alarm.
    bool Line(Clock::time_point now, bool live);
    // True when the alarm is raised by now.
    bool Check(Clock::time_point now);

    bool Standing() const { return m_standing; }
    Duration Limit() const;
    // Since the last line (or the start) at the moment of the last Check.
    Duration Silence() const { return m_silence; }

private:
    Duration LearntPeriod() const;

    Duration m_stale;
    Duration m_period;
    Clock::time_point m_last;
    bool m_lastLive = false;
    bool m_standing = false;
    Duration m_silence{0};
    std::array<Duration, 9> m_intervals{};
    std::size_t m_intervalCount = 0;
};
