/*
 * Turns records into events about each animal and the group. Observe compares a record's clock
 * with the one kept in m_last, so a clock step or gap is reported before the animals see the
 * record, then packs their resulting states into bit masks for the group alarm. Finish reads the
 * same state once the input has ended.
 */
#include "analysis/Behaviour.h"

Behaviour::Behaviour(const BehaviourSettings& settings) : m_settings(settings), m_group(m_settings.group)
{
    m_clams.reserve(kClamCount);
    for (int clam = 1; clam <= kClamCount; ++clam)
        m_clams.emplace_back(m_settings, clam);
}

namespace {

// What lies between two records: a gap in the data, or a step of the station's clock.
BehaviourEvent Between(EventKind kind, const EventMoment& before, const EventMoment& now, double duration)
{
    BehaviourEvent event;
    event.kind = kind;
    event.phase = EventPhase::End;
    event.at = now;
    event.start = before;
    event.end = now;
    event.duration = duration;
    return event;
}

} // namespace

void Behaviour::Observe(const CaptureRecord& record, std::optional<double> period, EventSink& events)
{
    const EventMoment now{record.line, record.clock, record.time, record.capture};
    if (record.clockStep && m_last)
        events.OnEvent(Between(EventKind::ClockStep, *m_last, now, *record.clockStep));
    // Without a known period there is no limit and so no gap. With 3 periods of 0.5 s the limit is
    // 1.5 s, and a step of exactly 1.5 s still passes.
    const std::optional<double> gapSeconds =
        period ? std::optional<double>(m_settings.gap.periods * *period) : std::nullopt;
    m_afterGap = m_last && gapSeconds && now.clock - m_last->clock > *gapSeconds;
    if (m_afterGap) {
        events.OnEvent(Between(EventKind::DataGap, *m_last, now, now.clock - m_last->clock));
        // What stood before the gap is judged afresh after it.
        for (ClamBehaviour& clam : m_clams)
            clam.Interrupt(now, events);
        m_group.Interrupt();
    }
    m_last = now;

    GroupView group;
    for (int index = 0; index < kClamCount; ++index) {
        const int channel = kFirstClamChannel + index;
        ClamBehaviour& clam = m_clams[index];
        if (record.state[channel] == FieldState::Number)
            clam.Observe(record.value[channel], now, events);
        else
            clam.ObserveMissing(now, gapSeconds, events);
        // An unhealthy or unjudged animal enters none of the masks, so it counts neither as closed
        // nor as healthy.
        if (!clam.Healthy() || clam.Valve() == ValveState::Unknown)
            continue;
        const auto bit = static_cast<std::uint16_t>(1u << index);
        group.healthy |= bit;
        // Tested before the valve, so that closing holds just the animals whose valve is closed
        // but whose closure is not yet established.
        if (clam.InClosure()) {
            group.closed |= bit;
            group.closedSince[index] = &clam.ClosedSince();
        } else if (clam.Valve() == ValveState::Closed) {
            group.closing |= bit;
        } else {
            group.open |= bit;
        }
    }
    m_group.Observe(group, now, events);
}

void Behaviour::Finish(EventSink& events) const
{
    if (!m_last)
        return;
    for (const ClamBehaviour& clam : m_clams)
        clam.Finish(*m_last, events);
    m_group.Finish(*m_last, events);
}
