#include "analysis/ClamBehaviour.h"

#include <algorithm>

ClamBehaviour::ClamBehaviour(const BehaviourSettings& settings, int clam)
    : m_settings(settings),
      m_clam(clam),
      m_scale(GapeReference(settings.opening, clam - 1).Scale()),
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
    ++m_raised;
    condition.start = start;
    BehaviourEvent event = Event(condition.kind, EventPhase::Begin, now);
    event.start = start;
    events.OnEvent(event);
}

void ClamBehaviour::Clear(Condition& condition, const EventMoment& now, const EventMoment& end, EventSink& events)
{
    condition.active = false;
    --m_raised;
    BehaviourEvent event = Event(condition.kind, EventPhase::End, now);
    event.start = condition.start;
    event.end = end;
    event.duration = end.clock - condition.start.clock;
    events.OnEvent(event);
}

void ClamBehaviour::Observe(float gape, const EventMoment& now, EventSink& events)
{
    const HealthSettings& health = m_settings.health;
    if (m_noData.active)
        Clear(m_noData, now, now, events);
    m_missingSince.reset();
    m_last = now;
    if (!health.InRange(gape)) {
        m_lastOutOfRange = now;
        m_opening.reset();
        if (!m_outOfRange.active)
            Raise(m_outOfRange, now, now, events);
        return;
    }
    if (m_outOfRange.active && now.clock - m_lastOutOfRange.clock >= health.outOfRangeClearSeconds)
        Clear(m_outOfRange, now, now, events);

    const int count = GapeReference::Count(gape);
    m_opening = m_scale.Opening(gape, now.clock);
    if (m_opening)
        StepValve(*m_opening, now, events);
    // A closed valve keeps still: stillness says something about the sensor only while the
    // animal is not closed.
    if (m_valve == ValveState::Closed)
        ForgetStillness(now, now, events);
    else
        StepStill(count, gape, now, events);
}

void ClamBehaviour::ObserveMissing(const EventMoment& now, std::optional<double> noDataSeconds, EventSink& events)
{
    m_opening.reset();
    if (m_noData.active)
        return;
    if (!m_missingSince)
        m_missingSince = now;
    if (!noDataSeconds || now.clock - m_missingSince->clock < *noDataSeconds)
        return;
    const EventMoment since = *m_missingSince;
    LoseSight(now, events);
    Raise(m_noData, since, now, events);
}

void ClamBehaviour::Interrupt(const EventMoment& now, EventSink& events)
{
    LoseSight(now, events);
    if (!m_noData.active)
        m_missingSince.reset();
}

void ClamBehaviour::LoseSight(const EventMoment& now, EventSink& events)
{
    if (m_last) {
        if (m_valve == ValveState::Closed)
            EndClosure(now, *m_last, events);
        ForgetStillness(now, *m_last, events);
        if (m_outOfRange.active)
            Clear(m_outOfRange, now, *m_last, events);
    }
    m_valve = ValveState::Unknown;
    m_opening.reset();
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
        m_confirmed = false;
        m_minOpening = opening;
    } else {
        m_minOpening = std::min(m_minOpening, opening);
        if (opening > closure.reopenAbove) {
            EndClosure(now, now, events);
            m_valve = ValveState::Open;
            return;
        }
    }
    if (!m_confirmed && now.clock - m_closedSince.clock >= closure.minimumSeconds)
        ConfirmClosure(now, events);
}

void ClamBehaviour::ConfirmClosure(const EventMoment& now, EventSink& events)
{
    m_confirmed = true;
    BehaviourEvent event = Event(EventKind::Closure, EventPhase::Begin, now);
    event.start = m_closedSince;
    event.minOpening = m_minOpening;
    events.OnEvent(event);
}

void ClamBehaviour::EndClosure(const EventMoment& now, const EventMoment& end, EventSink& events)
{
    const double duration = end.clock - m_closedSince.clock;
    const bool closure = m_confirmed || duration >= m_settings.closure.minimumSeconds;
    if (closure && !m_confirmed)
        ConfirmClosure(now, events);
    m_confirmed = false;
    BehaviourEvent event = Event(closure ? EventKind::Closure : EventKind::MicroClosure, EventPhase::End, now);
    event.start = m_closedSince;
    event.end = end;
    event.duration = duration;
    event.minOpening = m_minOpening;
    events.OnEvent(event);
}

void ClamBehaviour::StepStill(int count, double gape, const EventMoment& now, EventSink& events)
{
    const HealthSettings& health = m_settings.health;
    m_flatBand.Add(count, now);
    const bool flat = now.clock - m_flatBand.RunStart().clock >= health.flatSeconds;
    if (flat && !m_flat.active)
        Raise(m_flat, m_flatBand.RunStart(), now, events);
    else if (!flat && m_flat.active)
        Clear(m_flat, now, now, events);

    if (m_flatBand.RunStart().Position() != m_flatRunStart) {
        m_flatRunStart = m_flatBand.RunStart().Position();
        // The opening was just worked out from the same references: it is known when they are
        // learnt and have a scale, and without a scale the run is not judged either way.
        m_flatRunClosed = m_opening ? std::optional<double>(m_scale.closed) : std::nullopt;
        m_flatRunPercentPerCount = m_scale.percentPerCount;
    }
    StepStuck(gape, now, events);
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
    // A dead animal is reported as a flat sensor first, then, hours later, as stuck open.
    const EventMoment* since = nullptr;
    if (m_wideSince)
        since = m_flatBand.RunStart().clock > m_wideSince->clock ? &m_flatBand.RunStart() : &*m_wideSince;
    const bool stuck = since && now.clock - since->clock >= health.stuckSeconds;
    if (stuck && !m_stuck.active)
        Raise(m_stuck, *since, now, events);
    else if (!stuck && m_stuck.active)
        Clear(m_stuck, now, now, events);
}

void ClamBehaviour::ForgetStillness(const EventMoment& now, const EventMoment& end, EventSink& events)
{
    if (m_flat.active)
        Clear(m_flat, now, end, events);
    if (m_stuck.active)
        Clear(m_stuck, now, end, events);
    m_flatBand.Reset();
    m_flatRunStart = {};
    m_flatRunClosed.reset();
    m_wideSince.reset();
}

void ClamBehaviour::Finish(const EventMoment& last, EventSink& events) const
{
    const auto report = [&](EventKind kind, const EventMoment& start, const EventMoment& end) {
        BehaviourEvent event = Event(kind, EventPhase::Ongoing, last);
        event.start = start;
        event.end = end;
        event.duration = end.clock - start.clock;
        return event;
    };
    if (m_noData.active)
        events.OnEvent(report(EventKind::NoData, m_noData.start, last));
    if (!m_last)
        return;
    if (m_valve == ValveState::Closed && m_confirmed) {
        BehaviourEvent event = report(EventKind::Closure, m_closedSince, *m_last);
        event.minOpening = m_minOpening;
        events.OnEvent(event);
    }
    for (const Condition* condition : {&m_flat, &m_stuck, &m_outOfRange})
        if (condition->active)
            events.OnEvent(report(condition->kind, condition->start, *m_last));
}
