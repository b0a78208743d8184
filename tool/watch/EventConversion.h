// The watch's events in the forms of `events` (its CSV row, its JSON) and for a hook: those of the
// analysis, and those the watch says itself (its "no data", a new acquisition, the end of what
// stood when the capture no longer tells it).
#pragma once

#include "analysis/BehaviourEvent.h"
#include "tool/watch/WatchEvent.h"
#include "tool/watch/WatchState.h"

#include <cstdint>
#include <string>

// A moment's time as the rows write it; "" when not known.
std::string MomentTime(const EventMoment& moment);
// What stands from its begin to its end; a gap in the data and a step of the clock are said once.
bool Stands(EventKind kind);

WatchEvent FromAnalysis(const BehaviourEvent& event, const std::string& capture);
// An event the watch says itself, in the same fields as those of the analysis: the machine's time,
// no line, its name and phase, and what it knows of the episode (where an alarm it ends began, how
// long a cleared "no data" lasted, in seconds as JSON writes a number). phase: null for a moment
// that neither begins nor ends anything (an acknowledgement).
WatchEvent WatchSays(const std::string& name, const char* phase, const std::string& capture, int clam = 0,
                     const std::string& start = "", std::uint64_t startLine = 0, const std::string& duration = "");
WatchEvent Changing(WatchEvent event, Change change, bool alarm, const std::string& start, std::uint64_t startLine);
// The end of what stood, said by the watch: what ended it (a new acquisition, its clearing while
// the watch was away) has no record of the end.
WatchEvent EndOf(const WatchEvent& raised, const std::string& capture);
// The raising the outlets were told of before a restart, as far as the state tells it.
WatchEvent RaisedBefore(const StateAlarm& said, const std::string& capture);
