// clamtool watch: follows a capture while the monitor writes it, runs the analysis that `events`
// runs on what arrives, and hands each event to the console, the operator's command and the broker.
#include "analysis/CaptureAnalysis.h"
#include "tool/AlarmTracker.h"
#include "tool/AnalysisOptions.h"
#include "tool/CommandLine.h"
#include "tool/Commands.h"
#include "tool/EventText.h"
#include "tool/Console.h"
#include "tool/Files.h"
#include "tool/Follower.h"
#include "tool/Heartbeat.h"
#include "tool/HookRunner.h"
#include "tool/Json.h"
#include "tool/StopSignal.h"
#include "tool/WallClock.h"
#include "tool/WatchEvent.h"
#include "tool/WatchState.h"
#ifdef CLAMTOOL_MQTT
#include "tool/MqttPublisher.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollInterval{100};
constexpr milliseconds kStatusInterval{1000};

std::string Seconds(milliseconds duration)
{
    // Tenths of a second are as fine as a poll of the file can tell.
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(static_cast<double>(duration.count()) / 100.0) / 10.0);
    return text;
}

#ifdef CLAMTOOL_MQTT
bool ParseHostPort(const std::string& text, std::string& host, int& port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || *end != '\0' || number < 1 || number > 65535)
        return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = static_cast<int>(number);
    return true;
}
#endif

struct WatchOptions {
    std::string capture;
    bool json = false;
    std::string stale = "30";
    std::string onAlarm;
    std::string hookTimeout = "10";
    double repeatMinutes = 0;
    std::string mqtt;
    std::string topic;
    std::string state;
    std::string alarmOn;
    TimeOptionText time;
    BehaviourOptionText behaviour;
};

struct WatchSettings {
    std::string capture;
    bool json = false;
    milliseconds stale{30000};
    std::string onAlarm;
    milliseconds hookTimeout{10000};
    milliseconds repeat{0};
    std::string mqttHost;
    int mqttPort = 0;
    std::string topic;
    std::string statePath;
    std::set<std::string> chosen;  // what reaches the hook and the broker, by Choice()
    AnalysisSettings analysis;
    milliseconds period{0};  // the record period, when given
};

// The watch's own events; its "no data" is the station's silence, apart from an animal's.
const char* const kNoData = "no data";
const char* const kNewAcquisition = "new acquisition";
const char* const kDefaultAlarmOn = "group alarm,group undetermined,no data,health";

// What stands from its begin to its end; a gap in the data and a step of the clock are said once.
bool Stands(EventKind kind)
{
    return kind != EventKind::DataGap && kind != EventKind::ClockStep;
}

// The names of the events that have rows, the analysis's and the watch's own, in the order of
// the kinds.
std::vector<std::string> EventNames()
{
    std::vector<std::string> names;
    for (EventKind kind : kEventKinds) {
        BehaviourEvent event;
        event.kind = kind;
        if (IsEventRow(event))
            names.push_back(EventName(kind));
    }
    names.push_back(kNewAcquisition);
    return names;
}

bool IsEventName(const std::string& name)
{
    const std::vector<std::string> names = EventNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What --alarm-on chooses by: the event's name, with an animal's "no data" apart from the station's.
std::string Choice(const std::string& name, bool animal)
{
    return name == kNoData && animal ? "no data of an animal" : name;
}

// --alarm-on: event names ("no data" for the station's and the animals'), "health" for every change
// of an animal's health, "all" for every event.
std::set<std::string> ChosenEvents(const std::string& list)
{
    const std::vector<std::string> names = EventNames();
    std::set<std::string> chosen;
    const auto choose = [&chosen](const std::string& name) {
        chosen.insert(Choice(name, false));
        chosen.insert(Choice(name, true));
    };
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(at, comma - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        at = comma + 1;
        if (item == "all") {
            std::for_each(names.begin(), names.end(), choose);
        } else if (item == "health") {
            for (EventKind kind : kEventKinds)
                if (IsHealthChange(kind))
                    chosen.insert(Choice(EventName(kind), true));
        } else if (IsEventName(item)) {
            choose(item);
        } else {
            std::string valid;
            for (const std::string& name : names)
                valid += "\"" + name + "\", ";
            throw CLI::ValidationError("--alarm-on", "'" + item + "' is no event's name; the names are " + valid +
                                                         "\"health\" and \"all\"");
        }
    }
    return chosen;
}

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

// An event of the analysis in the forms of `events` (its CSV row, its JSON) and for a hook.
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

// An event the watch says itself, in the same CSV columns and JSON members: the machine's time, no
// line, its name and phase, and what it knows of the episode (where an alarm it ends began, how
// long a cleared "no data" lasted).
WatchEvent WatchSays(const std::string& name, const char* phase, const std::string& capture, int clam = 0,
                     const std::string& start = "", std::uint64_t startLine = 0, const std::string& duration = "")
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

// The end of what stood, said by the watch: what ended it (a new acquisition, its clearing while
// the watch was away) has no record of the end.
WatchEvent EndOf(const WatchEvent& raised, const std::string& capture)
{
    return Changing(WatchSays(raised.name, "end", capture, raised.clam, raised.start, raised.startLine), Change::Cleared,
                    raised.alarm, raised.start, raised.startLine);
}

// The raising the outlets were told of before a restart, as far as the state tells it.
WatchEvent RaisedBefore(const StateAlarm& said, const std::string& capture)
{
    return Changing(WatchSays(said.name, "begin", capture, said.clam, said.start, said.startLine), Change::Raised,
                    said.name != EventName(EventKind::Closure), said.start, said.startLine);
}

// The machine's steady clock at a time the watch wrote (the start of a silence), now if unreadable.
std::chrono::steady_clock::time_point SteadyAt(const std::string& written)
{
    const auto now = std::chrono::steady_clock::now();
    const std::optional<Timestamp> time = ParseTimestamp(written);
    if (!time)
        return now;
    const double ago =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - time->Instant();
    return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(std::max(0.0, ago)));
}

#ifdef CLAMTOOL_MQTT
// The status the broker retains as the watch's last will: what only a running watch knows is null.
std::string OfflineWill()
{
    return JsonObject()
        .Raw("time", "null")
        .Raw("last_line", "null")
        .Raw("record_time", "null")
        .Raw("record_line", "null")
        .String("state", "offline")
        .Raw("alarms", "null")
        .Text();
}
#endif

class Watch : public FollowerListener, private AnalysisListener {
public:
    explicit Watch(const WatchSettings& settings);
    int Run();

    void OnBytes(const char* data, std::size_t size, bool live) override;
    void OnNewAcquisition() override;
    void OnNotice(const std::string& message) override { m_console.Error(message); }

private:
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override;
    void OnEvent(const BehaviourEvent& event) override;

    bool Chosen(const std::string& name, int clam) const { return m_options.chosen.count(Choice(name, clam != 0)) != 0; }
    void Print(const WatchEvent& event);
    void Emit(const WatchEvent& event, bool live);
    void Deliver(const WatchEvent& event);
    void EndBacklog();
    bool StillStands(const StateAlarm& said, bool sameAcquisition);
    void SaveState();
#ifdef CLAMTOOL_MQTT
    std::string Status(const char* state) const;
#endif
    // state: nullptr for ok or alarm as it stands.
    void PublishStatus(bool force, const char* state = nullptr);

    const WatchSettings& m_options;
    Console m_console{"clamtool watch: "};
    Follower m_follower;
    CaptureAnalysis m_analysis;
    Heartbeat m_heartbeat;
    AlarmTracker m_tracker;
    std::unique_ptr<HookRunner> m_hook;
#ifdef CLAMTOOL_MQTT
    std::unique_ptr<MqttPublisher> m_mqtt;
#endif
    // What the state said the outlets were told, until the backlog tells what became of it.
    std::optional<WatchState> m_said;
    AcquisitionMark m_mark;
    std::string m_stateProblem;
    // What the backlog raised and still stands, and the ends it holds of what the state said: handed
    // on once it has been read.
    std::map<std::string, WatchEvent> m_backlogStanding;
    std::map<std::string, WatchEvent> m_backlogEnds;
    bool m_backlogEnded = false;
    bool m_feedingLive = false;  // what is being fed was written while watched
    Clock::time_point m_fedAt;
    Clock::time_point m_silentSince;
    std::string m_lastLineTime;    // the machine's time when a line last arrived
    std::string m_lastRecordTime;  // the last record's own time
    std::uint64_t m_lastLine = 0;  // and its line
    Clock::time_point m_lastStatus{};
    bool m_statusChanged = true;
};

Watch::Watch(const WatchSettings& options)
    : m_options(options),
      m_follower(options.capture, *this),
      m_analysis(options.analysis, *this),
      m_heartbeat(options.stale, Clock::now()),
      m_tracker(options.repeat)
{
    m_heartbeat.SetPeriod(options.period);
    if (!options.onAlarm.empty())
        m_hook = std::make_unique<HookRunner>(options.onAlarm, options.hookTimeout,
                                              [this](const std::string& line) { m_console.Error(line); });
#ifdef CLAMTOOL_MQTT
    if (!options.mqttHost.empty())
        m_mqtt = std::make_unique<MqttPublisher>(
            MqttPublisher::Settings{options.mqttHost, options.mqttPort, options.topic, OfflineWill()},
            [this](const std::string& line) { m_console.Error(line); });
#endif
    const StateRead read = ReadWatchState(options.statePath, IsEventName);
    if (!read.problem.empty())
        m_console.Error(read.problem + "; it is ignored");
    m_said = read.state;
    // Until the backlog has been read, what the outlets were told stands: nothing raises it again.
    if (m_said)
        for (const StateAlarm& said : m_said->alarms)
            m_tracker.Restore(RaisedBefore(said, options.capture), Clock::now());
}

void Watch::OnBytes(const char* data, std::size_t size, bool live)
{
    if (live)
        EndBacklog();
    m_mark.Add(data, size);
    m_feedingLive = live;
    m_fedAt = Clock::now();
    // Live bytes carry when they arrived: the clock of records whose lines give no time.
    const std::optional<double> arrival =
        live ? std::optional<double>(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count())
             : std::nullopt;
    m_analysis.Feed(reinterpret_cast<const std::uint8_t*>(data), size, arrival);
}

void Watch::OnRecord(const CaptureRecord& record, const Behaviour&)
{
    if (const std::optional<double> period = m_analysis.Reader().Clock().Period())
        m_heartbeat.SetPeriod(milliseconds(static_cast<long long>(std::llround(*period * 1000.0))));
    m_lastLineTime = LocalTimeText(std::chrono::system_clock::now());
    m_lastRecordTime = record.time ? FormatTimestamp(*record.time) : std::string();
    m_lastLine = record.line;
    m_statusChanged = true;
    if (m_heartbeat.Standing()) {
        const std::string silence = Seconds(std::chrono::duration_cast<milliseconds>(m_fedAt - m_silentSince));
        m_heartbeat.Line(m_fedAt);
        Emit(Changing(WatchSays(kNoData, "end", m_options.capture, 0, "", 0, silence), Change::Cleared, true, "", 0),
             true);
    } else {
        m_heartbeat.Line(m_fedAt);
    }
}

void Watch::OnEvent(const BehaviourEvent& event)
{
    if (IsEventRow(event))
        Emit(FromAnalysis(event, m_options.capture), m_feedingLive);
}

// A new acquisition starts the analysis afresh; what stood in the old one ends with it. The
// station's silence is not the acquisition's: it ends with the next line.
void Watch::OnNewAcquisition()
{
    EndBacklog();
    m_analysis.Restart();
    m_mark.Reset();
    m_lastLine = 0;
    m_lastRecordTime.clear();
    for (const WatchEvent& raised : m_tracker.StandingEvents()) {
        if (raised.Key() == kNoData)
            continue;
        const WatchEvent end = EndOf(raised, m_options.capture);
        Print(end);
        Deliver(end);
    }
    Emit(WatchSays(kNewAcquisition, "begin", m_options.capture), true);
    SaveState();
}

void Watch::Print(const WatchEvent& event)
{
    // Rows end in CR LF, as those of `events` do.
    m_console.Out(m_options.json ? event.json : event.text + "\r");
}

// Every event is printed; the outlets get the chosen ones that happen while watched, and what
// still stands once the backlog has been read.
void Watch::Emit(const WatchEvent& event, bool live)
{
    Print(event);
    if (live) {
        if (Chosen(event.name, event.clam))
            Deliver(event);
        return;
    }
    const std::string key = event.Key();
    if (event.change == Change::Cleared && m_said)
        for (const StateAlarm& said : m_said->alarms)
            if (AlarmKey(said.name, said.clam) == key && said.startLine == event.startLine)
                m_backlogEnds[key] = event;
    if (!Chosen(event.name, event.clam) || event.change == Change::Once)
        return;
    if (event.change == Change::Raised)
        m_backlogStanding[key] = event;
    else
        m_backlogStanding.erase(key);
}

void Watch::Deliver(const WatchEvent& event)
{
    if (!m_tracker.Admit(event, Clock::now()))
        return;
#ifdef CLAMTOOL_MQTT
    if (m_mqtt)
        m_mqtt->Event(event.json);
#endif
    if (m_hook)
        m_hook->Run(event);
    // Kept after the outlets have it: a watch killed in between says it again rather than never.
    if (event.change != Change::Once) {
        m_statusChanged = true;
        SaveState();
    }
}

// The backlog has been read (or its reading ends with a new acquisition): what the state said the
// outlets were told either still stands, or it gets its end, the backlog's own when it holds one;
// what the backlog raised that the outlets were not told of is told now.
void Watch::EndBacklog()
{
    if (m_backlogEnded)
        return;
    m_backlogEnded = true;
    if (m_said) {
        const bool sameAcquisition = m_mark.Continues(m_said->acquisition);
        if (!sameAcquisition && !m_said->alarms.empty())
            m_console.Error(m_options.statePath + ": from an earlier acquisition; its alarms end");
        for (const StateAlarm& said : m_said->alarms) {
            if (StillStands(said, sameAcquisition))
                continue;
            const auto end = m_backlogEnds.find(AlarmKey(said.name, said.clam));
            if (sameAcquisition && end != m_backlogEnds.end()) {
                Deliver(end->second);
            } else {
                const WatchEvent madeUp = EndOf(RaisedBefore(said, m_options.capture), m_options.capture);
                Print(madeUp);
                Deliver(madeUp);
            }
        }
    }
    for (const auto& [key, raised] : m_backlogStanding)
        Deliver(raised);
    m_backlogStanding.clear();
    m_backlogEnds.clear();
    m_said.reset();
    SaveState();
}

bool Watch::StillStands(const StateAlarm& said, bool sameAcquisition)
{
    if (!Chosen(said.name, said.clam))
        return false;
    const std::string key = AlarmKey(said.name, said.clam);
    if (key == kNoData) {
        // Silent still: the same acquisition, and no line since the state was kept.
        if (m_heartbeat.Standing())
            return true;
        if (!sameAcquisition || m_lastLine != m_said->lastLine)
            return false;
        m_silentSince = SteadyAt(said.start);
        m_heartbeat.Stand(m_silentSince);
        return true;
    }
    const auto standing = m_backlogStanding.find(key);
    if (!sameAcquisition || standing == m_backlogStanding.end() || standing->second.startLine != said.startLine)
        return false;
    m_tracker.Restore(standing->second, Clock::now());
    m_backlogStanding.erase(standing);
    return true;
}

// Kept only once the backlog has been read: before, the state on disk says more than the watch knows.
void Watch::SaveState()
{
    if (!m_backlogEnded)
        return;
    WatchState state;
    state.acquisition = m_mark.Taken();
    state.lastLine = m_lastLine;
    for (const WatchEvent& raised : m_tracker.StandingEvents())
        state.alarms.push_back({raised.name, raised.clam, raised.startLine, raised.start});
    std::string problem;
    try {
        WriteWatchState(m_options.statePath, state);
    } catch (const IoError& error) {
        problem = std::string(error.what()) + "; a restart may announce again what stands";
    }
    if (problem != m_stateProblem && !problem.empty())
        m_console.Error(problem);
    m_stateProblem = problem;
}

#ifdef CLAMTOOL_MQTT
// The station's status: ok, alarm while an alarm stands, or as `state` says.
std::string Watch::Status(const char* state) const
{
    const auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : JsonQuote(text); };
    std::string alarms = "[";
    for (const WatchEvent& raised : m_tracker.StandingEvents())
        if (raised.alarm)
            alarms += std::string(alarms.size() > 1 ? "," : "") + JsonQuote(raised.Key());
    alarms += "]";
    return JsonObject()
        .String("time", LocalTimeText(std::chrono::system_clock::now()))
        .Raw("last_line", textOrNull(m_lastLineTime))
        .Raw("record_time", textOrNull(m_lastRecordTime))
        .Raw("record_line", m_lastLine ? std::to_string(m_lastLine) : "null")
        .String("state", state ? state : alarms.size() > 2 ? "alarm" : "ok")
        .Raw("alarms", alarms)
        .Text();
}
#endif

void Watch::PublishStatus(bool force, const char* state)
{
#ifdef CLAMTOOL_MQTT
    const Clock::time_point now = Clock::now();
    if (!m_mqtt || !(force || (m_statusChanged && now - m_lastStatus >= kStatusInterval)))
        return;
    m_lastStatus = now;
    m_statusChanged = false;
    m_mqtt->Status(Status(state));
#else
    (void)force;
    (void)state;
#endif
}

int Watch::Run()
{
    if (!m_options.json)
        m_console.Out(EventCsvHeader().substr(0, EventCsvHeader().find('\n')));
    milliseconds limit = m_heartbeat.Limit();
    while (!StopRequested()) {
        const bool more = m_follower.Poll();
        if (m_follower.CaughtUp())
            EndBacklog();
        const Clock::time_point now = Clock::now();
        if (m_heartbeat.Limit() > limit)
            m_console.Error("no data for " + Seconds(limit = m_heartbeat.Limit()) +
                            " s (three record periods) raises the alarm");
        if (m_heartbeat.Check(now)) {
            m_silentSince = now - m_heartbeat.Silence();
            const std::string since = LocalTimeText(std::chrono::system_clock::now() - m_heartbeat.Silence());
            Emit(Changing(WatchSays(kNoData, "begin", m_options.capture), Change::Raised, true, since, 0), true);
        }
        for (const WatchEvent& reminder : m_tracker.Reminders(now))
            if (m_hook)
                m_hook->Run(reminder);
        PublishStatus(false);
        if (!more)
            std::this_thread::sleep_for(kPollInterval);
    }
    // Said before the goodbye: a clean end leaves no last will to the broker.
    PublishStatus(true, "offline");
    return 0;
}

milliseconds DurationOption(const char* option, const std::string& text)
{
    const std::optional<double> seconds = ParseDuration(text);
    if (!seconds || *seconds <= 0 || *seconds > 1e9)
        throw CLI::ValidationError(option, "wants a duration above 0 such as 30, 30s, 5m or 1h, not '" + text + "'");
    return milliseconds(std::max<long long>(1, std::llround(*seconds * 1000.0)));
}

// The state's file: never the capture itself, nor a folder given for it.
std::string StatePath(const std::string& capture, const std::string& given)
{
    if (given.empty())
        return DefaultStatePath(capture);
    std::error_code error;
    const auto whole = [&error](const std::string& name) { return std::filesystem::weakly_canonical(name, error); };
    if (given.back() == '/' || given.back() == '\\' || std::filesystem::is_directory(given, error))
        throw CLI::ValidationError("--state", "wants a file, not the folder '" + given + "'");
    if (whole(given) == whole(capture))
        throw CLI::ValidationError("--state", "wants a file of its own, not the capture");
    return given;
}

std::function<int()> DefineWatch(CLI::App& command)
{
    auto options = std::make_shared<WatchOptions>();
    command.add_option("CAPTURE", options->capture, "the capture the monitor writes (test.txt)")->required();
    command.add_flag("--json", options->json, "one JSON object per event instead of a CSV row");
    command.add_option("--stale", options->stale,
                       "no complete line for this long raises the \"no data\" alarm, never less than three "
                       "record periods; the next line clears it")
        ->type_name("DURATION")
        ->default_val("30");
    command.add_option("--on-alarm", options->onAlarm,
#ifdef _WIN32
                       "run COMMAND (by cmd /d /s /c COMMAND) "
#else
                       "run COMMAND (by /bin/sh -c COMMAND) "
#endif
                       "once when an event chosen by --alarm-on is raised and once when it clears (once for one "
                       "without an end, such as a data gap). The event comes as one JSON line on its standard "
                       "input and in CLAM_EVENT, CLAM_PHASE, CLAM_TIME, CLAM_LINE, CLAM_CLAM, CLAM_ANIMALS, "
                       "CLAM_CLOSED, CLAM_HEALTHY, CLAM_NEEDED, CLAM_CAPTURE in its environment, never in its "
                       "command line")
        ->type_name("COMMAND");
    command.add_option("--alarm-on", options->alarmOn,
                       "the events that run the command and go to the broker, as 'events' names them, separated by "
                       "commas; \"health\" stands for flat sensor, stuck open, out of range and an animal's no "
                       "data, \"all\" for every event (closures too). The console prints every event")
        ->type_name("LIST")
        ->default_val(kDefaultAlarmOn);
    command.add_option("--state", options->state,
                       "keep what the command and the broker were told in FILE, so that a restart neither tells "
                       "them again what still stands nor leaves without its end what cleared meanwhile (default: "
                       "CAPTURE.watch-state)")
        ->type_name("FILE");
    command.add_option("--hook-timeout", options->hookTimeout, "a command still running after this long is ended")
        ->type_name("DURATION")
        ->default_val("10");
    command.add_option("--repeat", options->repeatMinutes, "run the command again every MINUTES while an alarm stands")
        ->type_name("MINUTES")
        ->check(CLI::PositiveNumber);
#ifdef CLAMTOOL_MQTT
    command.add_option("--mqtt", options->mqtt,
                       "publish the events chosen by --alarm-on (QoS 1) to TOPIC/events and the station's status "
                       "(retained; \"offline\" when the watch ends, by its last will when it dies) to TOPIC/status "
                       "on the MQTT broker at HOST:PORT")
        ->type_name("HOST:PORT");
    command.add_option("--topic", options->topic, "the station's topic, e.g. stations/north (with --mqtt)")
        ->type_name("TOPIC");
#endif
    AddTimeOptions(command, options->time);
    AddBehaviourOptions(command, options->behaviour);
    command.footer(
        "Follows CAPTURE as the monitor writes it (through its absence, a new \"Test\" that empties it, its "
        "replacement) and prints each event as it happens, in the columns of 'clamtool events' (or its JSON), "
        "with the watch's own events: \"no data\" and \"new acquisition\". What the capture held at the "
        "start is read first and its events printed; the command and the broker get the chosen events that "
        "happen while watched, and an alarm still standing at the end of it, unless the state file says they "
        "were told of it before; what they were told of and has cleared gets its end. Problems with the "
        "capture, the state, the command or the broker are reported on standard error and the watch goes on; "
        "Ctrl-C or SIGTERM ends it."
#ifndef CLAMTOOL_MQTT
        " --mqtt is not part of this build: publishing to an MQTT broker needs the Linux build with "
        "libmosquitto; --on-alarm with mosquitto_pub works here."
#endif
    );

    return [&command, options]() {
        WatchSettings settings;
        settings.capture = options->capture;
        settings.json = options->json;
        settings.stale = DurationOption("--stale", options->stale);
        settings.onAlarm = options->onAlarm;
        settings.hookTimeout = DurationOption("--hook-timeout", options->hookTimeout);
        settings.repeat = milliseconds(std::llround(options->repeatMinutes * 60000.0));
        if (!options->mqtt.empty() || !options->topic.empty()) {
#ifdef CLAMTOOL_MQTT
            if (options->mqtt.empty() || options->topic.empty())
                throw CLI::ValidationError("--mqtt", "and --topic go together");
            if (!ParseHostPort(options->mqtt, settings.mqttHost, settings.mqttPort))
                throw CLI::ValidationError("--mqtt", "wants HOST:PORT, not '" + options->mqtt + "'");
            if (options->topic.find_first_of("+#") != std::string::npos)
                throw CLI::ValidationError("--topic", "wants a topic name without wildcards");
            settings.topic = options->topic;
#endif
        }
        settings.chosen = ChosenEvents(options->alarmOn);
        settings.statePath = StatePath(settings.capture, options->state);
        settings.analysis = AnalysisSettingsFrom(command, options->time, options->behaviour);
        if (settings.analysis.time.period)
            settings.period = milliseconds(std::llround(*settings.analysis.time.period * 1000.0));
        InstallStopHandlers();
        Watch watch(settings);
        return watch.Run();
    };
}

}  // namespace

int RunWatch(int argc, char** argv)
{
    return RunCommand("watch", "follow a capture as it is written and report its events live", argc, argv, DefineWatch);
}
