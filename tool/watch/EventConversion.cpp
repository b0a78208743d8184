/*
 * Makes a WatchEvent from an event of the analysis or from something the watch says itself.
 * FromAnalysis fills in everything from the event. WatchSays writes only the texts, the fields,
 * the name and the animal; Changing then adds what the event raises or clears and where its
 * episode began, as EndOf and RaisedBefore do.
 */
#include "tool/watch/EventConversion.h"

#include "analysis/Timestamp.h"
#include "tool/formats/EventText.h"
#include "tool/platform/WallClock.h"

#include <chrono>

std::string MomentTime(const EventMoment& moment)
{
    return moment.time ? FormatTimestamp(*moment.time) : std::string();
}

bool Stands(EventKind kind)
{
    // Every kind not named here stands, so a new kind that is said once has to be added, or
    // FromAnalysis marks it as raised or cleared.
    return kind != EventKind::DataGap && kind != EventKind::ClockStep;
}

WatchEvent FromAnalysis(const BehaviourEvent& event, const std::string& capture)
{
    WatchEvent out;
    out.text = EventText(event, EventForm::Csv);
    out.json = EventText(event, EventForm::Json);
    out.name = EventName(event.kind);
    out.fields = {{"CLAM_EVENT", out.name},
                  {"CLAM_PHASE", PhaseName(event.phase)},
                  {"CLAM_TIME", MomentTime(event.at)},
                  {"CLAM_LINE", std::to_string(event.at.line)},
                  {"CLAM_CAPTURE", capture}};
    if (IsGroupEvent(event.kind))
        out.fields.insert(out.fields.end(), {{"CLAM_ANIMALS", AnimalNumbers(event.animals, ' ')},
                                             {"CLAM_CLOSED", std::to_string(event.closed)},
                                             {"CLAM_HEALTHY", std::to_string(event.healthy)},
                                             {"CLAM_NEEDED", std::to_string(event.needed)}});
    if (ForClam(event.kind)) {
        out.clam = event.clam;
        out.fields.emplace_back("CLAM_CLAM", std::to_string(event.clam));
    }
    // Kinds said once keep the defaults of WatchEvent. For the others any phase but Begin counts
    // as a clearing, and a single animal's closure is raised and cleared like the rest without
    // being an alarm.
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
    // Read once, so that the CSV row, the JSON and CLAM_TIME give the same time.
    const std::string time = LocalTimeText(std::chrono::system_clock::now());
    // Called once for each form. Zero for the animal or the start line, and an empty start or
    // duration, mean not known, and the field is then not set.
    const auto written = [&](EventForm form) {
        EventRow row(form, false);
        row.Text(EventField::Time, time).Text(EventField::Event, name);
        if (phase)
            row.Text(EventField::Phase, phase);
        if (clam)
            row.Number(EventField::Clam, static_cast<std::uint64_t>(clam));
        if (!start.empty())
            row.Text(EventField::Start, start);
        if (startLine)
            row.Number(EventField::StartLine, startLine);
        if (!duration.empty())
            row.Number(EventField::DurationS, duration);
        return row.Finish();
    };
    WatchEvent event;
    event.text = written(EventForm::Csv);
    event.json = written(EventForm::Json);
    // A null phase becomes an empty CLAM_PHASE here, while the row gets no phase at all.
    event.fields = {{"CLAM_EVENT", name}, {"CLAM_PHASE", phase ? phase : ""}, {"CLAM_TIME", time}, {"CLAM_CAPTURE", capture}};
    if (clam)
        event.fields.emplace_back("CLAM_CLAM", std::to_string(clam));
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
    // The start is given twice: WatchSays writes it into the row, Changing puts it into the event
    // itself.
    return Changing(WatchSays(raised.name, "end", capture, raised.clam, raised.start, raised.startLine), Change::Cleared,
                    raised.alarm, raised.start, raised.startLine);
}

WatchEvent RaisedBefore(const StateAlarm& said, const std::string& capture)
{
    // Whether it is an alarm is worked out from the name, by the same rule as in FromAnalysis: all
    // but a closure.
    return Changing(WatchSays(said.name, "begin", capture, said.clam, said.start, said.startLine), Change::Raised,
                    said.name != EventName(EventKind::Closure), said.start, said.startLine);
}

