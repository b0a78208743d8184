#include "analysis/Behaviour.h"

Behaviour::Behaviour(const BehaviourSettings& settings) : m_settings(settings), m_group(m_settings.group)
{
    m_clams.reserve(kClamCount);
    for (int clam = 1; clam <= kClamCount; ++clam)
        m_clams.emplace_back(m_settings, clam);
}

void Behaviour::Observe(const CaptureRecord& record, std::optional<double> period, EventSink& events)
{
    const EventMoment now{record.line, record.clock, record.time};
    m_afterGap = m_last && period && now.clock - m_last->clock > m_settings.gap.periods * *period;
    if (m_afterGap) {
        BehaviourEvent gap;
        gap.kind = EventKind::DataGap;
        gap.phase = EventPhase::End;
        gap.at = now;
        gap.start = *m_last;
        gap.end = now;
        gap.duration = now.clock - m_last->clock;
        events.OnEvent(gap);
    }
    m_last = now;

    std::uint16_t closedHealthy = 0;
    int healthy = 0;
    for (int index = 0; index < kClamCount; ++index) {
        const int channel = kFirstClamChannel + index;
        ClamBehaviour& clam = m_clams[index];
        if (record.state[channel] == FieldState::Number)
            clam.Observe(record.value[channel], now, events);
        if (clam.Healthy() && clam.Valve() != ValveState::Unknown) {
            ++healthy;
            if (clam.Valve() == ValveState::Closed)
                closedHealthy |= static_cast<std::uint16_t>(1u << index);
        }
    }
    m_group.Observe(closedHealthy, healthy, now, events);
}

void Behaviour::Finish(EventSink& events) const
{
    if (!m_last)
        return;
    for (const ClamBehaviour& clam : m_clams)
        clam.Finish(*m_last, events);
    m_group.Finish(*m_last, events);
}
