#include "analysis/CaptureSummary.h"

#include <algorithm>

std::optional<double> ClamFigures::ShareOpen() const
{
    const double judged = secondsOpen + secondsClosed;
    if (judged <= 0.0)
        return std::nullopt;
    return secondsOpen / judged;
}

void CaptureSummary::OnRecord(const CaptureRecord& record, const Behaviour& behaviour)
{
    if (record.kind != LineKind::Values)
        return;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        ChannelFigures& figures = m_channels[channel];
        if (record.state[channel] == FieldState::Missing) {
            ++figures.missing;
        } else if (!record.Usable(channel)) {
            ++figures.notNumbers;
        } else {
            const double value = record.value[channel];
            figures.minimum = figures.values == 0 ? value : std::min(figures.minimum, value);
            figures.maximum = figures.values == 0 ? value : std::max(figures.maximum, value);
            figures.sum += value;
            ++figures.values;
        }
    }

    // The time since the previous record belongs to each animal's state at that record, unless
    // the step is a gap in the data.
    if (m_anyValues) {
        const double step = record.clock - m_previousClock;
        for (int clam = 0; clam < kClamCount && !behaviour.AfterGap(); ++clam) {
            if (m_valves[clam] == ValveState::Open)
                m_clams[clam].secondsOpen += step;
            else if (m_valves[clam] == ValveState::Closed)
                m_clams[clam].secondsClosed += step;
        }
    }
    for (int clam = 0; clam < kClamCount; ++clam)
        m_valves[clam] = behaviour.Clam(clam + 1).Valve();
    m_anyValues = true;
    m_previousClock = record.clock;
    if (record.time) {
        if (!m_capture.firstTime) {
            m_capture.firstTime = record.time;
            m_capture.firstClock = record.clock;
        }
        m_capture.lastTime = record.time;
        m_capture.lastClock = record.clock;
    }
}

void CaptureSummary::OnEvent(const BehaviourEvent& event)
{
    if (event.kind == EventKind::DataGap) {
        ++m_capture.gaps;
        m_capture.gapSeconds += event.duration;
        if (event.duration > m_capture.longestGap) {
            m_capture.longestGap = event.duration;
            m_capture.longestGapStart = event.start;
        }
        return;
    }
    if (event.kind == EventKind::ClockStep) {
        ++m_capture.clockSteps;
        return;
    }
    if (event.kind == EventKind::GroupAlarm || event.kind == EventKind::GroupUndetermined) {
        const bool alarm = event.kind == EventKind::GroupAlarm;
        if (event.phase == EventPhase::Begin)
            ++(alarm ? m_capture.groupAlarms : m_capture.undetermined);
        else
            (alarm ? m_capture.groupAlarmSeconds : m_capture.undeterminedSeconds) += event.duration;
        return;
    }
    ClamFigures& clam = m_clams[event.clam - 1];
    const bool ended = event.phase != EventPhase::Begin;
    switch (event.kind) {
    case EventKind::Closure:
        clam.closures += event.phase == EventPhase::Begin;
        break;
    case EventKind::MicroClosure:
        ++clam.microClosures;
        break;
    case EventKind::NoData:
        clam.everNoData = true;
        clam.secondsNoData += ended ? event.duration : 0.0;
        break;
    case EventKind::FlatSensor:
        clam.everFlat = true;
        clam.secondsFlat += ended ? event.duration : 0.0;
        break;
    case EventKind::StuckOpen:
        clam.everStuckOpen = true;
        clam.secondsStuckOpen += ended ? event.duration : 0.0;
        break;
    case EventKind::OutOfRange:
        clam.everOutOfRange = true;
        clam.secondsOutOfRange += ended ? event.duration : 0.0;
        break;
    default:
        break;
    }
}
