// Behaviour events as text: one CSV row or one JSON object per event, with the same fields under
// the same names.
#pragma once

#include "analysis/BehaviourEvent.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

const char* EventName(EventKind kind);  // "closure", "flat sensor", ...
const char* PhaseName(EventPhase phase); // "begin", "end", "ongoing"

// Whether the event has a row of its own: a micro-closure is only counted.
inline bool IsEventRow(const BehaviourEvent& event)
{
    return event.kind != EventKind::MicroClosure;
}

// The animals, bit n-1 for clam n: their numbers, e.g. "1 2 5" or "1,2,5".
std::string AnimalNumbers(std::uint16_t animals, char separator);

// The fields of an event, in the order of the CSV columns and of the JSON members. The capture of
// each line (File, StartFile, EndFile) is there only when a history of several captures is read.
enum class EventField : std::uint8_t {
    Time, File, Line, Event, Phase, Clam, Start, StartFile, StartLine, End, EndFile, EndLine, DurationS,
    LowestOpeningPct, Closed, Healthy, Needed, Animals,
};
// Their names, the CSV header's and the JSON members' alike.
constexpr const char* kEventFieldNames[] = {
    "time",     "file",        "line",       "event",    "phase",  "clam",   "start",   "start_file", "start_line",
    "end",      "end_file",    "end_line",   "duration_s", "lowest_opening_pct", "closed", "healthy", "needed",
    "animals",
};
constexpr bool IsFileField(EventField field)
{
    return field == EventField::File || field == EventField::StartFile || field == EventField::EndFile;
}

// The table (RFC 4180, CR LF line ends) or JSON lines (LF).
enum class EventForm : std::uint8_t { Csv, Json };
const char* EventLineEnd(EventForm form);

// One event written field by field, in the order of EventField. A field not given is empty in the
// row and null in the object, so both always carry every field.
class EventRow
{
public:
    // withFiles: the rows carry the File fields.
    EventRow(EventForm form, bool withFiles);

    // Times, names and file names; quoted in the row where it holds a comma, a quote or a line end.
    EventRow& Text(EventField field, std::string_view text);
    // number: its text as JSON writes it.
    EventRow& Number(EventField field, std::string_view number);
    EventRow& Number(EventField field, std::uint64_t number);
    // The animals, bit n-1 for clam n: their numbers separated by spaces in the row, an array in JSON.
    EventRow& Animals(std::uint16_t animals);
    // The row without its line end, or the object.
    std::string Finish();

private:
    // Leaves out the fields before the one at `index` and starts that one (none past the last).
    void Start(std::size_t index);

    EventForm m_form;
    bool m_withFiles;
    std::size_t m_next = 0;
    std::string m_text;
};

// The header row, without its line end.
std::string EventCsvHeader(bool withFiles = false);
// The event's row (without its line end) or its JSON object; null for a time that is not known.
// files: the history's capture names, for the File fields; null without them.
std::string EventText(const BehaviourEvent& event, EventForm form, const std::vector<std::string>* files = nullptr);
