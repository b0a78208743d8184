// The analysis's events as the station store keeps them: one row per episode, its fields named and
// written as the events' rows give them.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "station/StationStore.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The episode's row as it stands at this event; `utcOffsetMinutes` says what the station's clock
// is, for the start's instant.
StoredEvent StoredEventFrom(const BehaviourEvent& event, std::int64_t capture, std::optional<int> utcOffsetMinutes);

// Every episode of one capture's analysis, each in its last phase.
class EpisodeCollector : public AnalysisListener
{
public:
    explicit EpisodeCollector(std::optional<int> utcOffsetMinutes) : m_utcOffset(utcOffsetMinutes) {}

    void OnRecord(const CaptureRecord&, const Behaviour&) override {}
    void OnEvent(const BehaviourEvent& event) override;
    // In the order of their first line; for the capture given.
    std::vector<StoredEvent> Episodes(std::int64_t capture) const;

private:
    std::optional<int> m_utcOffset;
    std::map<std::tuple<std::uint64_t, std::string, int>, StoredEvent> m_episodes;
};
