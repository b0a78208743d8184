#include "tool/watch/EventConversion.h"

#include "analysis/Timestamp.h"
#include "tool/formats/EventText.h"
#include "tool/formats/Json.h"
#include "tool/platform/WallClock.h"

#include <chrono>

namespace {

std::string Animals(std::uint16_t animals)
{
    std::string text;
    for (int clam = 1; clam <= 16; ++clam)
        if (animals & (1u << (clam - 1)))
            text += (text.empty() ? "" : " ") + std::to_string(clam);
    return text;
}

std::string MomentTime(const EventMoment& moment)
{
    return moment.time ? FormatTimestamp(*moment.time) : std::string();
}

}  // namespace

bool Stands(EventKind kind)
{
    return kind != EventKind::DataGap && kind != EventKind::ClockStep;
}

WatchEvent FromAnalysis(const BehaviourEvent& event, const std::string& capture)
{
    WatchEvent out;
    out.text = EventCsvRow(event);
    while (!out.text.empty() && (out.text.back() == '\n' || out.text.back() == '\r'))
        out.text.pop_back();
    out.json = EventJson(event);
    out.name = EventName(event.kind);
    out.fields = {{"CLAM_EVENT", out.name},
                  {"CLAM_PHASE", PhaseName(event.phase)},
                  {"CLAM_TIME", MomentTime(event.at)},
                  {"CLAM_LINE", std::to_string(event.at.line)},
                  {"CLAM_CAPTURE", capture}};
    if (IsGroupEvent(event.kind))
        out.fields.insert(out.fields.end(), {{"CLAM_ANIMALS", Animals(event.animals)},
                                             {"CLAM_CLOSED", std::to_string(event.closed)},
                                             {"CLAM_HEALTHY", std::to_string(event.healthy)},
                                             {"CLAM_NEEDED", std::to_string(event.needed)}});
    if (ForClam(event.kind)) {
        out.clam = event.clam;
        out.fields.emplace_back("CLAM_CLAM", std::to_string(event.clam));
    }
    if (Stands(event.kind)) {
        out.change = event.phase == EventPhase::Begin ? Change::Raised : Change::Cleared;
        out.alarm = event.kind != EventKind::Closure;
    }
    out.start = MomentTime(event.start);
    out.startLine = event.start.line;
    return out;
}

WatchEvent WatchSays(const std::string& name, const char* phase, const std::string& capture, int clam,
                     const std::string& start, std::uint64_t startLine, const std::string& duration)
{
    const std::string time = LocalTimeText(std::chrono::system_clock::now());
    const std::string clamText = clam ? std::to_string(clam) : "";
    const std::string lineText = startLine ? std::to_string(startLine) : "";
    WatchEvent event;
    event.text = time + ",," + name + "," + phase + "," + clamText + "," + start + "," + lineText + ",,," + duration +
                 ",,,,,";
    JsonObject json;
    json.String("time", time).Raw("line", "null").String("event", name).String("phase", phase);
    if (clam)
        json.Raw("clam", clamText);
    if (!start.empty())
        json.String("start", start);
    if (startLine)
        json.Raw("start_line", lineText);
    if (!duration.empty())
        json.Raw("duration_s", duration);
    event.json = json.Text();
    event.fields = {{"CLAM_EVENT", name}, {"CLAM_PHASE", phase}, {"CLAM_TIME", time}, {"CLAM_CAPTURE", capture}};
    if (clam)
        event.fields.emplace_back("CLAM_CLAM", clamText);
    event.name = name;
    event.clam = clam;
    return event;
}

WatchEvent Changing(WatchEvent event, Change change, bool alarm, const std::string& start, std::uint64_t startLine)
{
    event.change = change;
    event.alarm = alarm;
    event.start = start;
    event.startLine = startLine;
    return event;
}

WatchEvent EndOf(const WatchEvent& raised, const std::string& capture)
{
    return Changing(WatchSays(raised.name, "end", capture, raised.clam, raised.start, raised.startLine), Change::Cleared,
                    raised.alarm, raised.start, raised.startLine);
}

WatchEvent RaisedBefore(const StateAlarm& said, const std::string& capture)
{
    return Changing(WatchSays(said.name, "begin", capture, said.clam, said.start, said.startLine), Change::Raised,
                    said.name != EventName(EventKind::Closure), said.start, said.startLine);
}

