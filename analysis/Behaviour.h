// The behaviour analysis of a capture, record by record: every animal's opening, closures and
// sensor health, gaps in the data, and the group closure alarm. Fed live or from a file at full
// speed alike; its memory does not grow with the length of the capture.
#pragma once

#include "analysis/BehaviourEvent.h"
#include "analysis/BehaviourSettings.h"
#include "analysis/CaptureRecord.h"
#include "analysis/ClamBehaviour.h"
#include "analysis/GroupAlarm.h"

#include <cstdint>
#include <optional>
#include <vector>

class Behaviour
{
public:
    explicit Behaviour(const BehaviourSettings& settings);
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    // A record that carries values. period: the record period, when known (for the gap rule).
    // Events come in this order: a gap, then each animal's in clam order, then the group alarm.
    void Observe(const CaptureRecord& record, std::optional<double> period, EventSink& events);
    // Animal `clam` (1 to 16) judges its openings from now on by this scale (see GapeReferences).
    void Rescale(int clam, const GapeScale& scale) { m_clams[clam - 1].Rescale(scale); }
    // The input ended: closures, conditions and the alarm that still stand, with phase Ongoing.
    void Finish(EventSink& events) const;

    // clam: 1 to 16.
    const ClamBehaviour& Clam(int clam) const { return m_clams[clam - 1]; }
    const GroupAlarm& Group() const { return m_group; }
    // The last record came after a gap in the data.
    bool AfterGap() const { return m_afterGap; }
    const BehaviourSettings& Settings() const { return m_settings; }

private:
    BehaviourSettings m_settings;
    std::vector<ClamBehaviour> m_clams;
    GroupAlarm m_group;
    std::optional<EventMoment> m_last;
    bool m_afterGap = false;
};
