// clamtool watch: follows a capture while the monitor writes it, runs the analysis that `events`
// runs on what arrives, and hands each event to the console, the operator's command and the broker.
#include "analysis/CaptureAnalysis.h"
#include "tool/AlarmTracker.h"
#include "tool/AnalysisOptions.h"
#include "tool/CommandLine.h"
#include "tool/Commands.h"
#include "tool/EventText.h"
#include "tool/Console.h"
#include "tool/Follower.h"
#include "tool/Heartbeat.h"
#include "tool/HookRunner.h"
#include "tool/Json.h"
#include "tool/StopSignal.h"
#include "tool/WallClock.h"
#include "tool/WatchEvent.h"
#ifdef CLAMTOOL_MQTT
#include "tool/MqttPublisher.h"
#endif

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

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
    AnalysisSettings analysis;
    milliseconds period{0};  // the record period, when given
};

// The alarms: what the operator's command is run for.
const char* const kNoData = "no data";
const char* const kGroupAlarm = "group alarm";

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
    out.fields = {{"CLAM_EVENT", EventName(event.kind)},
                  {"CLAM_PHASE", PhaseName(event.phase)},
                  {"CLAM_TIME", MomentTime(event.at)},
                  {"CLAM_LINE", std::to_string(event.at.line)},
                  {"CLAM_CAPTURE", capture}};
    if (event.kind == EventKind::GroupAlarm) {
        out.alarm = kGroupAlarm;
        out.raised = event.phase == EventPhase::Begin;
        out.fields.insert(out.fields.end(), {{"CLAM_ANIMALS", Animals(event.animals)},
                                             {"CLAM_CLOSED", std::to_string(event.closed)},
                                             {"CLAM_HEALTHY", std::to_string(event.healthy)},
                                             {"CLAM_NEEDED", std::to_string(event.needed)}});
    } else if (event.kind != EventKind::DataGap) {
        out.fields.emplace_back("CLAM_CLAM", std::to_string(event.clam));
    }
    return out;
}

// An event only the watch sees, in the same CSV columns and JSON members: time, no line, its
// name and phase; a cleared "no data" carries the silence as its duration.
WatchEvent OwnEvent(const char* name, bool begin, const std::string& capture, const std::string& duration = "")
{
    const std::string time = LocalTimeText(std::chrono::system_clock::now());
    const char* phase = begin ? "begin" : "end";
    WatchEvent event;
    event.text = time + ",," + name + "," + phase + ",,,,,," + duration + ",,,,,";
    JsonObject json;
    json.String("time", time).Raw("line", "null").String("event", name).String("phase", phase);
    if (!duration.empty())
        json.Raw("duration_s", duration);
    event.json = json.Text();
    event.fields = {{"CLAM_EVENT", name}, {"CLAM_PHASE", phase}, {"CLAM_TIME", time}, {"CLAM_CAPTURE", capture}};
    if (std::string(name) == kNoData) {
        event.alarm = kNoData;
        event.raised = begin;
    }
    return event;
}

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

    void Emit(const WatchEvent& event, bool live);
    void Deliver(const WatchEvent& event);
    void PublishStatus(bool force);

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
    // Alarms raised by the backlog and still standing: handed on once it has been read.
    std::map<std::string, WatchEvent> m_backlogAlarms;
    bool m_caughtUp = false;
    bool m_feedingLive = false;  // what is being fed was written while watched
    Clock::time_point m_fedAt;
    Clock::time_point m_silentSince;
    std::string m_lastLineTime;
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
        m_mqtt = std::make_unique<MqttPublisher>(MqttPublisher::Settings{options.mqttHost, options.mqttPort, options.topic},
                                                 [this](const std::string& line) { m_console.Error(line); });
#endif
}

void Watch::OnBytes(const char* data, std::size_t size, bool live)
{
    m_feedingLive = live;
    m_fedAt = Clock::now();
    // Live bytes carry when they arrived: the clock of records whose lines give no time.
    const std::optional<double> arrival =
        live ? std::optional<double>(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count())
             : std::nullopt;
    m_analysis.Feed(reinterpret_cast<const std::uint8_t*>(data), size, arrival);
}

void Watch::OnRecord(const CaptureRecord&, const Behaviour&)
{
    if (const std::optional<double> period = m_analysis.Reader().Clock().Period())
        m_heartbeat.SetPeriod(milliseconds(static_cast<long long>(std::llround(*period * 1000.0))));
    m_lastLineTime = LocalTimeText(std::chrono::system_clock::now());
    m_statusChanged = true;
    if (m_heartbeat.Standing()) {
        const std::string silence = Seconds(std::chrono::duration_cast<milliseconds>(m_fedAt - m_silentSince));
        m_heartbeat.Line(m_fedAt);
        Emit(OwnEvent(kNoData, false, m_options.capture, silence), true);
    } else {
        m_heartbeat.Line(m_fedAt);
    }
}

void Watch::OnEvent(const BehaviourEvent& event)
{
    Emit(FromAnalysis(event, m_options.capture), m_feedingLive);
}

// A new acquisition starts the analysis afresh; an alarm of the old one ends with it.
void Watch::OnNewAcquisition()
{
    m_analysis.Restart();
    m_tracker.Forget(kGroupAlarm);
    m_backlogAlarms.erase(kGroupAlarm);
    Emit(OwnEvent("new acquisition", true, m_options.capture), true);
}

// Events of the backlog are printed; the broker and the command get what happens while watched,
// and the alarms that still stand once the backlog has been read.
void Watch::Emit(const WatchEvent& event, bool live)
{
    // Rows end in CR LF, as those of `events` do.
    m_console.Out(m_options.json ? event.json : event.text + "\r");
    if (!event.alarm.empty())
        m_statusChanged = true;
    if (live) {
        Deliver(event);
        return;
    }
    if (event.raised)
        m_backlogAlarms[event.alarm] = event;
    else
        m_backlogAlarms.erase(event.alarm);
}

void Watch::Deliver(const WatchEvent& event)
{
#ifdef CLAMTOOL_MQTT
    if (m_mqtt)
        m_mqtt->Event(event.json);
#endif
    if (m_tracker.Admit(event, Clock::now()) && m_hook)
        m_hook->Run(event);
}

void Watch::PublishStatus(bool force)
{
#ifdef CLAMTOOL_MQTT
    const Clock::time_point now = Clock::now();
    if (!m_mqtt || !(force || (m_statusChanged && now - m_lastStatus >= kStatusInterval)))
        return;
    m_lastStatus = now;
    m_statusChanged = false;
    std::string alarms = "[";
    if (m_heartbeat.Standing())
        alarms += JsonQuote(kNoData);
    if (m_tracker.Standing(kGroupAlarm))
        alarms += std::string(alarms.size() > 1 ? "," : "") + JsonQuote(kGroupAlarm);
    alarms += "]";
    JsonObject status;
    status.String("time", LocalTimeText(std::chrono::system_clock::now()));
    if (m_lastLineTime.empty())
        status.Raw("last_line", "null");
    else
        status.String("last_line", m_lastLineTime);
    status.String("state", alarms.size() > 2 ? "alarm" : "ok").Raw("alarms", alarms);
    m_mqtt->Status(status.Text());
#else
    (void)force;
#endif
}

int Watch::Run()
{
    if (!m_options.json)
        m_console.Out(EventCsvHeader().substr(0, EventCsvHeader().find('\n')));
    milliseconds limit = m_heartbeat.Limit();
    while (!StopRequested()) {
        const bool more = m_follower.Poll();
        if (!m_caughtUp && m_follower.CaughtUp()) {
            m_caughtUp = true;
            for (const auto& [name, event] : m_backlogAlarms)
                Deliver(event);
            m_backlogAlarms.clear();
        }
        const Clock::time_point now = Clock::now();
        if (m_heartbeat.Limit() > limit)
            m_console.Error("no data for " + Seconds(limit = m_heartbeat.Limit()) +
                            " s (three record periods) raises the alarm");
        if (m_heartbeat.Check(now)) {
            m_silentSince = now - m_heartbeat.Silence();
            Emit(OwnEvent(kNoData, true, m_options.capture), true);
        }
        for (const WatchEvent& reminder : m_tracker.Reminders(now))
            if (m_hook)
                m_hook->Run(reminder);
        PublishStatus(false);
        if (!more)
            std::this_thread::sleep_for(kPollInterval);
    }
    PublishStatus(true);
    return 0;
}

milliseconds DurationOption(const char* option, const std::string& text)
{
    const std::optional<double> seconds = ParseDuration(text);
    if (!seconds || *seconds <= 0 || *seconds > 1e9)
        throw CLI::ValidationError(option, "wants a duration above 0 such as 30, 30s, 5m or 1h, not '" + text + "'");
    return milliseconds(std::max<long long>(1, std::llround(*seconds * 1000.0)));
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
                       "once when an alarm (group alarm, no data) is raised and once when it clears. The event "
                       "comes as one JSON line on its standard input and in CLAM_EVENT, CLAM_PHASE, CLAM_TIME, "
                       "CLAM_LINE, CLAM_ANIMALS, CLAM_CLOSED, CLAM_HEALTHY, CLAM_NEEDED, CLAM_CAPTURE in its "
                       "environment, never in its command line")
        ->type_name("COMMAND");
    command.add_option("--hook-timeout", options->hookTimeout, "a command still running after this long is ended")
        ->type_name("DURATION")
        ->default_val("10");
    command.add_option("--repeat", options->repeatMinutes, "run the command again every MINUTES while an alarm stands")
        ->type_name("MINUTES")
        ->check(CLI::PositiveNumber);
#ifdef CLAMTOOL_MQTT
    command.add_option("--mqtt", options->mqtt,
                       "publish every event (QoS 1) to TOPIC/events and the station's status (retained) to "
                       "TOPIC/status on the MQTT broker at HOST:PORT")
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
        "start is read first and its events printed; the command and the broker get what happens while "
        "watched, and an alarm still standing at the end of it. Problems with the capture, the command or "
        "the broker are reported on standard error and the watch goes on; Ctrl-C or SIGTERM ends it."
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
