// One animal's state machines: its opening (from its learnt references), its closures, and the
// health of its sensor (flat, stuck wide open, out of range).
#pragma once

#include "analysis/BandTracker.h"
#include "analysis/BehaviourEvent.h"
#include "analysis/BehaviourSettings.h"
#include "analysis/GapeReference.h"

#include <optional>

enum class ValveState : std::uint8_t { Unknown, Open, Closed };

class ClamBehaviour
{
public:
    ClamBehaviour(const BehaviourSettings& settings, int clam);

    // One record's gape of this animal: present and a number (possibly not finite).
    void Observe(float gape, const EventMoment& now, EventSink& events);
    // The input ended at `last` (the capture's last record): what still stands is reported with
    // phase Open, its end at this animal's last gape.
    void Finish(const EventMoment& last, EventSink& events) const;

    ValveState Valve() const { return m_valve; }
    bool Healthy() const { return !m_flat.active && !m_stuck.active && !m_outOfRange.active; }
    bool Flat() const { return m_flat.active; }
    bool StuckOpen() const { return m_stuck.active; }
    bool OutOfRange() const { return m_outOfRange.active; }
    // The opening of the last gape, when the references were known.
    std::optional<double> Opening() const { return m_opening; }
    const GapeReference& Reference() const { return m_reference; }

private:
    // A raised condition and since when it stands.
    struct Condition
    {
        explicit Condition(EventKind which) : kind(which) {}
        EventKind kind;
        bool active = false;
        EventMoment start;
    };

    void Raise(Condition& condition, const EventMoment& start, const EventMoment& now, EventSink& events);
    void Clear(Condition& condition, const EventMoment& now, EventSink& events);
    void StepValve(double opening, const EventMoment& now, EventSink& events);
    void StepStuck(double gape, const EventMoment& now, EventSink& events);
    BehaviourEvent Event(EventKind kind, EventPhase phase, const EventMoment& at) const;

    const BehaviourSettings& m_settings;
    int m_clam;
    GapeReference m_reference;
    BandTracker m_flatBand;
    std::optional<double> m_opening;
    ValveState m_valve = ValveState::Unknown;
    EventMoment m_closedSince;
    double m_minOpening = 0.0;
    std::optional<EventMoment> m_wideSince;
    // The references as they were when the present flat run began, so that a gape that stays
    // the same for hours does not teach them that it is the usual open one.
    std::uint64_t m_flatRunLine = 0;
    std::optional<double> m_flatRunClosed;
    double m_flatRunPercentPerCount = 0.0;
    EventMoment m_lastOutOfRange;
    EventMoment m_last;
    Condition m_flat{EventKind::FlatSensor};
    Condition m_stuck{EventKind::StuckOpen};
    Condition m_outOfRange{EventKind::OutOfRange};
};
