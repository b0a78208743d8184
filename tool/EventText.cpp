#include "tool/EventText.h"

#include "tool/NumberText.h"

#include <vector>

namespace {

bool ForClam(const BehaviourEvent& event)
{
    return event.kind != EventKind::DataGap && event.kind != EventKind::GroupAlarm;
}

bool HasEnd(const BehaviourEvent& event)
{
    return event.phase != EventPhase::Begin;
}

std::string TimeText(const EventMoment& moment)
{
    return moment.time ? FormatTimestamp(*moment.time) : std::string();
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
    case EventKind::DataGap: return "data gap";
    case EventKind::GroupAlarm: return "group alarm";
    }
    return "";
}

const char* PhaseName(EventPhase phase)
{
    switch (phase) {
    case EventPhase::Begin: return "begin";
    case EventPhase::End: return "end";
    case EventPhase::Open: return "open";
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
    std::string row = TimeText(event.at) + "," + std::to_string(event.at.line) + "," + EventName(event.kind) + "," +
                      PhaseName(event.phase) + ",";
    if (ForClam(event))
        row += std::to_string(event.clam);
    row += "," + TimeText(event.start) + "," + std::to_string(event.start.line) + ",";
    if (HasEnd(event))
        row += TimeText(event.end) + "," + std::to_string(event.end.line) + "," + DoubleText(event.duration);
    else
        row += ",,";
    row += ",";
    if (event.kind == EventKind::Closure)
        row += FixedText(event.minOpening, 1);
    row += ",";
    if (event.kind == EventKind::GroupAlarm) {
        row += std::to_string(event.closed) + "," + std::to_string(event.healthy) + "," + std::to_string(event.needed) + ",";
        std::string animals;
        for (int clam : Animals(event))
            animals += (animals.empty() ? "" : " ") + std::to_string(clam);
        row += animals;
    } else {
        row += ",,,";
    }
    return row + "\r\n";
}

std::string EventJson(const BehaviourEvent& event)
{
    const auto time = [](const EventMoment& moment) {
        return moment.time ? Quoted(FormatTimestamp(*moment.time)) : std::string("null");
    };
    std::string json = "{\"time\":" + time(event.at) + ",\"line\":" + std::to_string(event.at.line) +
                       ",\"event\":" + Quoted(EventName(event.kind)) + ",\"phase\":" + Quoted(PhaseName(event.phase));
    if (ForClam(event))
        json += ",\"clam\":" + std::to_string(event.clam);
    json += ",\"start\":" + time(event.start) + ",\"start_line\":" + std::to_string(event.start.line);
    if (HasEnd(event))
        json += ",\"end\":" + time(event.end) + ",\"end_line\":" + std::to_string(event.end.line) +
                ",\"duration_s\":" + DoubleText(event.duration);
    if (event.kind == EventKind::Closure)
        json += ",\"min_opening_pct\":" + FixedText(event.minOpening, 1);
    if (event.kind == EventKind::GroupAlarm) {
        json += ",\"closed\":" + std::to_string(event.closed) + ",\"healthy\":" + std::to_string(event.healthy) +
                ",\"needed\":" + std::to_string(event.needed) + ",\"animals\":[";
        std::string animals;
        for (int clam : Animals(event))
            animals += (animals.empty() ? "" : ",") + std::to_string(clam);
        json += animals + "]";
    }
    return json + "}";
}
