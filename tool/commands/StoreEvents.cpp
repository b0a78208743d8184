/*
 * Turns behaviour events into rows for the station store and keeps one row per episode.
 * StoredEventFrom fills a row from one event; OnEvent files it under start line, event name and
 * clam, so a later phase of the same episode replaces the earlier row. Episodes copies the rows
 * out and puts in the capture number, which is 0 until then.
 */
#include "tool/commands/StoreEvents.h"

#include "tool/formats/EventText.h"

#include <cmath>

StoredEvent StoredEventFrom(const BehaviourEvent& event, std::int64_t capture, std::optional<int> utcOffsetMinutes)
{
    const auto text = [](const EventMoment& moment) {
        return moment.time ? FormatTimestamp(*moment.time) : std::string();
    };
    StoredEvent row;
    row.capture = capture;
    row.event = EventName(event.kind);
    row.clam = ForClam(event.kind) ? event.clam : 0;
    row.startLine = event.start.line;
    row.phase = PhaseName(event.phase);
    row.time = text(event.at);
    row.line = event.at.line;
    row.start = text(event.start);
    // A start without a time leaves startInstant as it was made.
    if (event.start.time)
        row.startInstant = event.start.time->WithDefaultOffset(utcOffsetMinutes).Instant();
    // An episode that has just begun has no end or duration to give.
    if (event.phase != EventPhase::Begin) {
        row.end = text(event.end);
        row.endLine = event.end.line;
        row.duration = event.duration;
    }
    // To the tenth the rows give.
    if (event.kind == EventKind::Closure)
        row.lowestOpening = std::round(event.minOpening * 10.0) / 10.0;
    if (IsGroupEvent(event.kind)) {
        row.closed = event.closed;
        row.healthy = event.healthy;
        row.needed = event.needed;
        row.animals = AnimalNumbers(event.animals, ' ');
    }
    return row;
}

void EpisodeCollector::OnEvent(const BehaviourEvent& event)
{
    if (!IsEventRow(event))
        return;
    StoredEvent row = StoredEventFrom(event, 0, m_utcOffset);
    m_episodes[{row.startLine, row.event, row.clam}] = std::move(row);
}

std::vector<StoredEvent> EpisodeCollector::Episodes(std::int64_t capture) const
{
    std::vector<StoredEvent> episodes;
    episodes.reserve(m_episodes.size());
    // The key begins with the start line, so the map's own order is the order promised.
    for (const auto& [key, row] : m_episodes) {
        episodes.push_back(row);
        episodes.back().capture = capture;
    }
    return episodes;
}
