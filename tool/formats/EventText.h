// Behaviour events as text: one CSV row or one JSON object per event.
#pragma once

#include "analysis/BehaviourEvent.h"

#include <string>

const char* EventName(EventKind kind);  // "closure", "flat sensor", ...
const char* PhaseName(EventPhase phase); // "begin", "end", "ongoing"

// Whether the event has a row of its own: a micro-closure is only counted.
inline bool IsEventRow(const BehaviourEvent& event)
{
    return event.kind != EventKind::MicroClosure;
}

// The header row and the rows of the events table (RFC 4180, CR LF line ends).
std::string EventCsvHeader();
std::string EventCsvRow(const BehaviourEvent& event);
// One line of JSON, without its line end: the same fields, null for a time that is not known.
std::string EventJson(const BehaviourEvent& event);
