#include "analysis/ClamBehaviour.h"

#include <algorithm>
#include <cmath>

ClamBehaviour::ClamBehaviour(const BehaviourSettings& settings, int clam)
    : m_settings(settings),
      m_clam(clam),
      m_reference(settings.opening, clam - 1),
      m_flatBand(settings.health.flatRange)
{
}

BehaviourEvent ClamBehaviour::Event(EventKind kind, EventPhase phase, const EventMoment& at) const
{
    BehaviourEvent event;
    event.kind = kind;
    event.phase = phase;
    event.clam = m_clam;
    event.at = at;
    event.start = at;
    event.end = at;
    return event;
}

void ClamBehaviour::Raise(Condition& condition, const EventMoment& start, const EventMoment& now, EventSink& events)
{
    condition.active = true;
    condition.start = start;
    BehaviourEvent event = Event(condition.kind, EventPhase::Begin, now);
    event.start = start;
    events.OnEvent(event);
}

void ClamBehaviour::Clear(Condition& condition, const EventMoment& now, EventSink& events)
{
    condition.active = false;
    BehaviourEvent event = Event(condition.kind, EventPhase::End, now);
    event.start = condition.start;
    event.duration = now.clock - condition.start.clock;
    events.OnEvent(event);
}

void ClamBehaviour::Observe(float gape, const EventMoment& now, EventSink& events)
{
    const HealthSettings& health = m_settings.health;
    m_last = now;
    if (!std::isfinite(gape) || gape < health.lowest || gape > health.highest) {
        m_lastOutOfRange = now;
        if (!m_outOfRange.active)
            Raise(m_outOfRange, now, now, events);
        return;
    }
    if (m_outOfRange.active && now.clock - m_lastOutOfRange.clock >= health.outOfRangeClearSeconds)
        Clear(m_outOfRange, now, events);

    // Rounding half up: for the gapes of the scale, which are not negative, the nearest count.
    const int count = std::clamp(static_cast<int>(gape + 0.5f), 0, GapeReference::kHighestCount);
    m_reference.Add(count, now.clock);
    m_flatBand.Add(count, now);

    const bool flat = now.clock - m_flatBand.RunStart().clock >= health.flatSeconds;
    if (flat && !m_flat.active)
        Raise(m_flat, m_flatBand.RunStart(), now, events);
    else if (!flat && m_flat.active)
        Clear(m_flat, now, events);

    if (m_flatBand.RunStart().line != m_flatRunLine) {
        m_flatRunLine = m_flatBand.RunStart().line;
        const bool learnt = m_reference.Learnt(now.clock);
        m_flatRunClosed = learnt ? std::optional<double>(m_reference.ClosedReference()) : std::nullopt;
        m_flatRunPercentPerCount = m_reference.PercentPerCount();
    }
    StepStuck(gape, now, events);
    m_opening = m_reference.Opening(gape, now.clock);
    if (m_opening)
        StepValve(*m_opening, now, events);
}

void ClamBehaviour::StepValve(double opening, const EventMoment& now, EventSink& events)
{
    const ClosureSettings& closure = m_settings.closure;
    if (m_valve != ValveState::Closed) {
        if (opening >= closure.closeBelow) {
            m_valve = ValveState::Open;
            return;
        }
        m_valve = ValveState::Closed;
        m_closedSince = now;
        m_minOpening = opening;
        BehaviourEvent event = Event(EventKind::Closure, EventPhase::Begin, now);
        event.minOpening = opening;
        events.OnEvent(event);
        return;
    }
    m_minOpening = std::min(m_minOpening, opening);
    if (opening <= closure.reopenAbove)
        return;
    m_valve = ValveState::Open;
    BehaviourEvent event = Event(EventKind::Closure, EventPhase::End, now);
    event.start = m_closedSince;
    event.duration = now.clock - m_closedSince.clock;
    event.minOpening = m_minOpening;
    events.OnEvent(event);
}

void ClamBehaviour::StepStuck(double gape, const EventMoment& now, EventSink& events)
{
    const HealthSettings& health = m_settings.health;
    const bool judged = m_flatRunClosed && m_flatRunPercentPerCount > 0.0;
    if (!judged || (gape - *m_flatRunClosed) * m_flatRunPercentPerCount < health.wideOpen) {
        m_wideSince.reset();
    } else if (!m_wideSince) {
        m_wideSince = now;
    }
    bool stuck = false;
    EventMoment since;
    // A dead animal is reported as a flat sensor first, then, hours later, as stuck open.
    if (m_wideSince) {
        since = m_flatBand.RunStart().clock > m_wideSince->clock ? m_flatBand.RunStart() : *m_wideSince;
        stuck = now.clock - since.clock >= health.stuckSeconds;
    }
    if (stuck && !m_stuck.active)
        Raise(m_stuck, since, now, events);
    else if (!stuck && m_stuck.active)
        Clear(m_stuck, now, events);
}

void ClamBehaviour::Finish(const EventMoment& last, EventSink& events) const
{
    const auto report = [&](EventKind kind, const EventMoment& start) {
        BehaviourEvent event = Event(kind, EventPhase::Open, last);
        event.start = start;
        event.end = m_last;
        event.duration = m_last.clock - start.clock;
        return event;
    };
    if (m_valve == ValveState::Closed) {
        BehaviourEvent event = report(EventKind::Closure, m_closedSince);
        event.minOpening = m_minOpening;
        events.OnEvent(event);
    }
    for (const Condition* condition : {&m_flat, &m_stuck, &m_outOfRange})
        if (condition->active)
            events.OnEvent(report(condition->kind, condition->start));
}
