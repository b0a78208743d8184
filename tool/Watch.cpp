#include "tool/Watch.h"

#include "tool/AlarmTracker.h"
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
#include <cstdlib>
#include <cstring>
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

// A positive number of seconds (or minutes, with scale 60000), as milliseconds.
bool ParseDuration(const char* text, double scale, milliseconds& value)
{
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(number) || number <= 0 || number * scale > 1e15)
        return false;
    value = milliseconds(static_cast<long long>(std::llround(number * scale)));
    return value.count() > 0;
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

class Watch : public FollowerListener {
public:
    explicit Watch(const WatchOptions& options);
    int Run();

    void OnBytes(const char* data, std::size_t size, bool live) override;
    void OnNewAcquisition() override;
    void OnNotice(const std::string& message) override { m_console.Error(message); }

private:
    void Emit(const WatchEvent& event, bool live);
    void Deliver(const WatchEvent& event);
    WatchEvent NoData(bool raised) const;
    WatchEvent Acquisition() const;
    void PublishStatus(bool force);

    const WatchOptions& m_options;
    Console m_console{"clamtool watch: "};
    Follower m_follower;
    Heartbeat m_heartbeat;
    AlarmTracker m_tracker;
    std::unique_ptr<HookRunner> m_hook;
#ifdef CLAMTOOL_MQTT
    std::unique_ptr<MqttPublisher> m_mqtt;
#endif
    // Alarms raised by the backlog and still standing: handed on once it has been read.
    std::map<std::string, WatchEvent> m_backlogAlarms;
    bool m_caughtUp = false;
    std::string m_lastLineTime;
    Clock::time_point m_lastStatus{};
    bool m_statusChanged = true;
};

Watch::Watch(const WatchOptions& options)
    : m_options(options),
      m_follower(options.capture, *this),
      m_heartbeat(options.stale, options.period, Clock::now()),
      m_tracker(options.repeat)
{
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
    const Clock::time_point now = Clock::now();
    for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\n', size - (at - data)))); ++at) {
        m_lastLineTime = LocalTimeText(std::chrono::system_clock::now());
        m_statusChanged = true;
        if (m_heartbeat.Line(now, live))
            Emit(NoData(false), true);
        if (at + 1 == data + size)
            break;
    }
}

void Watch::OnNewAcquisition()
{
    Emit(Acquisition(), true);
}

WatchEvent Watch::NoData(bool raised) const
{
    WatchEvent event;
    event.alarm = "no-data";
    event.raised = raised;
    const std::string time = LocalTimeText(std::chrono::system_clock::now());
    const std::string state = raised ? "raised" : "cleared";
    const std::string silence = Seconds(m_heartbeat.Silence());
    const std::string limit = Seconds(m_heartbeat.Limit());
    event.text = time + " no data " + state + (raised ? ": no complete line for " + silence + " s" : ": lines flow again");
    JsonObject json;
    json.String("time", time).String("event", "no-data").String("state", state).Raw("limit_s", limit);
    if (raised)
        json.Raw("silence_s", silence);
    event.json = json.Text();
    event.fields = {{"CLAM_EVENT", "no-data"}, {"CLAM_STATE", state}, {"CLAM_TIME", time},
                    {"CLAM_LIMIT", limit},     {"CLAM_CAPTURE", m_options.capture}};
    if (raised)
        event.fields.emplace_back("CLAM_SILENCE", silence);
    return event;
}

WatchEvent Watch::Acquisition() const
{
    WatchEvent event;
    const std::string time = LocalTimeText(std::chrono::system_clock::now());
    event.text = time + " new acquisition: the capture starts again";
    event.json = JsonObject().String("time", time).String("event", "acquisition").Text();
    event.fields = {{"CLAM_EVENT", "acquisition"}, {"CLAM_TIME", time}, {"CLAM_CAPTURE", m_options.capture}};
    return event;
}

// Events of the backlog are printed; the broker and the command get what happens while watched,
// and the alarms that still stand once the backlog has been read.
void Watch::Emit(const WatchEvent& event, bool live)
{
    m_console.Out(m_options.json ? event.json : event.text);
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
        alarms += JsonQuote("no-data");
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
    if (m_heartbeat.Limit() > m_options.stale)
        m_console.Error("no data after " + Seconds(m_heartbeat.Limit()) + " s (three record periods) raises the alarm");
    while (!StopRequested()) {
        const bool more = m_follower.Poll();
        if (!m_caughtUp && m_follower.CaughtUp()) {
            m_caughtUp = true;
            for (const auto& [name, event] : m_backlogAlarms)
                Deliver(event);
            m_backlogAlarms.clear();
        }
        const Clock::time_point now = Clock::now();
        if (m_heartbeat.Check(now))
            Emit(NoData(true), true);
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

}  // namespace

const char* WatchUsage()
{
    return "usage: clamtool watch CAPTURE [--json] [--stale SECONDS] [--period SECONDS]\n"
           "                      [--on-alarm COMMAND] [--hook-timeout SECONDS] [--repeat MINUTES]\n"
#ifdef CLAMTOOL_MQTT
           "                      [--mqtt HOST:PORT --topic TOPIC]\n"
#endif
           ;
}

namespace {

const char* WatchHelp()
{
    return "Follows CAPTURE while the monitor writes it (through its absence, a new \"Test\" that empties it,\n"
           "its replacement) and prints each event as one line as it happens.\n"
           "\n"
           "  --json                 one JSON object per event instead of a line of text\n"
           "  --stale SECONDS        no complete line for this long raises the \"no data\" alarm (default 30;\n"
           "                         never less than three record periods); the next line clears it\n"
           "  --period SECONDS       the record period (default: learnt from the lines as they arrive)\n"
           "  --on-alarm COMMAND     run COMMAND once when an alarm is raised and once when it clears, by\n"
#ifdef _WIN32
           "                         cmd /d /s /c COMMAND. The event comes as JSON on its standard input and\n"
#else
           "                         /bin/sh -c COMMAND. The event comes as JSON on its standard input and\n"
#endif
           "                         in CLAM_EVENT, CLAM_STATE, CLAM_TIME, ... in its environment; it never\n"
           "                         becomes part of the command line\n"
           "  --hook-timeout SECONDS a command still running after this long is ended (default 10)\n"
           "  --repeat MINUTES       run the command again every MINUTES while an alarm stands (default: never)\n"
#ifdef CLAMTOOL_MQTT
           "  --mqtt HOST:PORT       publish every event (QoS 1) to TOPIC/events and the station's status\n"
           "                         (retained) to TOPIC/status on the MQTT broker at HOST:PORT\n"
           "  --topic TOPIC          the station's topic, e.g. stations/north (needed with --mqtt)\n"
#else
           "  (--mqtt and --topic are not part of this build: publishing to an MQTT broker needs the native\n"
           "   build with libmosquitto; --on-alarm with mosquitto_pub works here)\n"
#endif
           "\n"
           "Stops on Ctrl-C or SIGTERM. Problems with the capture, the command or the broker are reported on\n"
           "standard error and the watch goes on.\n";
}

}  // namespace

int ParseWatchOptions(int argc, char** argv, WatchOptions& options, bool& help, std::string& error)
{
    help = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* text = nullptr;
        if (arg == "--help" || arg == "-h") {
            help = true;
            std::fputs(WatchUsage(), stdout);
            std::fputs("\n", stdout);
            std::fputs(WatchHelp(), stdout);
            return 0;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--stale" || arg == "--period" || arg == "--hook-timeout" || arg == "--repeat") {
            if (!value(text))
                return 2;
            milliseconds& target = arg == "--stale" ? options.stale
                                 : arg == "--period" ? options.period
                                 : arg == "--hook-timeout" ? options.hookTimeout
                                                           : options.repeat;
            if (!ParseDuration(text, arg == "--repeat" ? 60000.0 : 1000.0, target)) {
                error = arg + " needs a positive number, not \"" + text + "\"";
                return 2;
            }
        } else if (arg == "--on-alarm") {
            if (!value(text))
                return 2;
            options.onAlarm = text;
            if (options.onAlarm.empty()) {
                error = "--on-alarm needs a command";
                return 2;
            }
#ifdef CLAMTOOL_MQTT
        } else if (arg == "--mqtt") {
            if (!value(text))
                return 2;
            if (!ParseHostPort(text, options.mqttHost, options.mqttPort)) {
                error = "--mqtt needs HOST:PORT, not \"" + std::string(text) + "\"";
                return 2;
            }
        } else if (arg == "--topic") {
            if (!value(text))
                return 2;
            options.topic = text;
            if (options.topic.empty() || options.topic.find_first_of("+#") != std::string::npos) {
                error = "--topic needs a topic name without wildcards";
                return 2;
            }
#else
        } else if (arg == "--mqtt" || arg == "--topic") {
            error = arg + " is not part of this build (no MQTT client library); see --help";
            return 2;
#endif
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return 2;
        } else if (options.capture.empty()) {
            options.capture = arg;
        } else {
            error = "one capture only (\"" + arg + "\" is a second)";
            return 2;
        }
    }
    if (options.capture.empty()) {
        error = "the capture to watch is missing";
        return 2;
    }
    if (options.mqttHost.empty() != options.topic.empty()) {
        error = "--mqtt and --topic go together";
        return 2;
    }
    return 0;
}

int RunWatch(const WatchOptions& options)
{
    InstallStopHandlers();
    Watch watch(options);
    return watch.Run();
}
