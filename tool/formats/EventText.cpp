#include "tool/formats/EventText.h"

#include "tool/formats/NumberText.h"

#include <vector>

namespace {

bool HasEnd(const BehaviourEvent& event)
{
    return event.phase != EventPhase::Begin;
}

std::vector<int> Animals(const BehaviourEvent& event)
{
    std::vector<int> animals;
    for (int clam = 1; clam <= 16; ++clam)
        if (event.animals & (1u << (clam - 1)))
            animals.push_back(clam);
    return animals;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

const char* EventName(EventKind kind)
{
    switch (kind) {
    case EventKind::Closure: return "closure";
    case EventKind::FlatSensor: return "flat sensor";
    case EventKind::StuckOpen: return "stuck open";
    case EventKind::OutOfRange: return "out of range";
    case EventKind::NoData: return "no data";
    case EventKind::DataGap: return "data gap";
    case EventKind::ClockStep: return "clock step";
    case EventKind::GroupAlarm: return "group alarm";
    case EventKind::GroupUndetermined: return "group undetermined";
    case EventKind::MicroClosure: return "micro-closure";
    }
    return "";
}

const char* PhaseName(EventPhase phase)
{
    switch (phase) {
    case EventPhase::Begin: return "begin";
    case EventPhase::End: return "end";
    case EventPhase::Ongoing: return "ongoing";
    }
    return "";
}

std::string EventCsvHeader()
{
    return "time,line,event,phase,clam,start,start line,end,end line,duration [s],min opening [%],"
           "closed,healthy,needed,animals\r\n";
}

std::string EventCsvRow(const BehaviourEvent& event)
{
    // Built in one string: a busy capture has an event every few records.
    std::string row;
    row.reserve(160);
    const auto time = [&row](const EventMoment& moment) {
        if (moment.time) {
            char text[kTimestampTextMax];
            row.append(text, FormatTimestamp(*moment.time, text));
        }
    };
    const auto number = [&row](std::uint64_t value) {
        char text[24];
        row.append(text, WriteUnsigned(text, value));
    };
    time(event.at);
    row += ',';
    number(event.at.line);
    row += ',';
    row += EventName(event.kind);
    row += ',';
    row += PhaseName(event.phase);
    row += ',';
    if (ForClam(event.kind))
        number(static_cast<std::uint64_t>(event.clam));
    row += ',';
    time(event.start);
    row += ',';
    number(event.start.line);
    row += ',';
    if (HasEnd(event)) {
        time(event.end);
        row += ',';
        number(event.end.line);
        row += ',';
        row += DoubleText(event.duration);
    } else {
        row += ',';
        row += ',';
    }
    row += ',';
    if (event.kind == EventKind::Closure)
        row += FixedText(event.minOpening, 1);
    row += ',';
    if (IsGroupEvent(event.kind)) {
        number(static_cast<std::uint64_t>(event.closed));
        row += ',';
        number(static_cast<std::uint64_t>(event.healthy));
        row += ',';
        number(static_cast<std::uint64_t>(event.needed));
        row += ',';
        const char* separator = "";
        for (int clam : Animals(event)) {
            row += separator;
            number(static_cast<std::uint64_t>(clam));
            separator = " ";
        }
    } else {
        row += ",,,";
    }
    row += "\r\n";
    return row;
}

std::string EventJson(const BehaviourEvent& event)
{
    const auto time = [](const EventMoment& moment) {
        return moment.time ? Quoted(FormatTimestamp(*moment.time)) : std::string("null");
    };
    std::string json = "{\"time\":" + time(event.at) + ",\"line\":" + std::to_string(event.at.line) +
                       ",\"event\":" + Quoted(EventName(event.kind)) + ",\"phase\":" + Quoted(PhaseName(event.phase));
    if (ForClam(event.kind))
        json += ",\"clam\":" + std::to_string(event.clam);
    json += ",\"start\":" + time(event.start) + ",\"start_line\":" + std::to_string(event.start.line);
    if (HasEnd(event))
        json += ",\"end\":" + time(event.end) + ",\"end_line\":" + std::to_string(event.end.line) +
                ",\"duration_s\":" + DoubleText(event.duration);
    if (event.kind == EventKind::Closure)
        json += ",\"min_opening_pct\":" + FixedText(event.minOpening, 1);
    if (IsGroupEvent(event.kind)) {
        json += ",\"closed\":" + std::to_string(event.closed) + ",\"healthy\":" + std::to_string(event.healthy) +
                ",\"needed\":" + std::to_string(event.needed) + ",\"animals\":[";
        std::string animals;
        for (int clam : Animals(event))
            animals += (animals.empty() ? "" : ",") + std::to_string(clam);
        json += animals + "]";
    }
    return json + "}";
}
