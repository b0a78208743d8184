// One animal's state machines: its opening (from its learnt references), its closures, and the
// health of its sensor (flat, stuck wide open, out of range, no data).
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

    // One record's gape of this animal: present and a number (possibly not finite). The scale is
    // the one its references give after learning it.
    void Observe(float gape, const EventMoment& now, EventSink& events);
    void Rescale(const GapeScale& scale) { m_scale = scale; }
    // A record without this animal's gape (not a number, or not carried). noDataSeconds: how long
    // that may last before the animal has no data; absent while the record period is not known.
    void ObserveMissing(const EventMoment& now, std::optional<double> noDataSeconds, EventSink& events);
    // Nothing was seen since the last record (a gap in the data): what stood ends at this animal's
    // last gape and is judged afresh from `now` on. Having no data goes on.
    void Interrupt(const EventMoment& now, EventSink& events);
    // The input ended at `last` (the capture's last record): what still stands is reported with
    // phase Ongoing, its end at this animal's last gape.
    void Finish(const EventMoment& last, EventSink& events) const;

    ValveState Valve() const { return m_valve; }
    // Closed for at least the shortest closure: what the group counts.
    bool InClosure() const { return m_valve == ValveState::Closed && m_confirmed; }
    const EventMoment& ClosedSince() const { return m_closedSince; }
    bool Healthy() const { return m_raised == 0; }
    bool Flat() const { return m_flat.active; }
    bool StuckOpen() const { return m_stuck.active; }
    bool OutOfRange() const { return m_outOfRange.active; }
    bool NoData() const { return m_noData.active; }
    // The line of the first gape of the present still run (every gape since within the flat band),
    // from which a flat sensor or a stuck-open one would be raised; line 0 while stillness is not
    // judged.
    LinePosition StillSince() const { return m_flatRunStart; }
    // The opening at the last record, when it carried a gape in range and the references were known.
    std::optional<double> Opening() const { return m_opening; }
    const GapeScale& Reference() const { return m_scale; }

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
    // Ends a standing condition, recognised at `now`, whose last moment was `end`.
    void Clear(Condition& condition, const EventMoment& now, const EventMoment& end, EventSink& events);
    void StepValve(double opening, const EventMoment& now, EventSink& events);
    // The closure has lasted the shortest closure: its begin row, with its true start.
    void ConfirmClosure(const EventMoment& now, EventSink& events);
    void EndClosure(const EventMoment& now, const EventMoment& end, EventSink& events);
    void StepStill(int count, double gape, const EventMoment& now, EventSink& events);
    void StepStuck(double gape, const EventMoment& now, EventSink& events);
    // Stops judging stillness: a closed animal keeps still, and a gap or lost data breaks a run.
    void ForgetStillness(const EventMoment& now, const EventMoment& end, EventSink& events);
    // What stood ends at the last gape; the valve is unknown until the next one.
    void LoseSight(const EventMoment& now, EventSink& events);
    BehaviourEvent Event(EventKind kind, EventPhase phase, const EventMoment& at) const;

    const BehaviourSettings& m_settings;
    int m_clam;
    GapeScale m_scale;
    BandTracker m_flatBand;
    std::optional<double> m_opening;
    ValveState m_valve = ValveState::Unknown;
    EventMoment m_closedSince;
    bool m_confirmed = false; // the closure has lasted the shortest closure and been reported
    double m_minOpening = 0.0;
    std::optional<EventMoment> m_wideSince;
    // The references as they were when the present flat run began, so that a gape that stays
    // the same for hours does not teach them that it is the usual open one.
    LinePosition m_flatRunStart;
    std::optional<double> m_flatRunClosed;
    double m_flatRunPercentPerCount = 0.0;
    EventMoment m_lastOutOfRange;
    std::optional<EventMoment> m_last;        // the last record with a gape
    std::optional<EventMoment> m_missingSince; // the first record of the present run without one
    Condition m_flat{EventKind::FlatSensor};
    Condition m_stuck{EventKind::StuckOpen};
    Condition m_outOfRange{EventKind::OutOfRange};
    Condition m_noData{EventKind::NoData};
    int m_raised = 0; // how many of the conditions stand
};
