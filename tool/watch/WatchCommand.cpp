// clamtool watch: its command line, read into the watch's settings.
#include "tool/watch/WatchCommand.h"

#include "tool/commands/AnalysisOptions.h"
#include "tool/commands/CommandLine.h"
#include "tool/platform/StopSignal.h"
#include "tool/watch/Watch.h"
#include "tool/watch/WatchState.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

using std::chrono::milliseconds;

// Turns an option's text into whole milliseconds. Text that ParseDuration does not accept, zero, a
// negative value and anything above 1e9 seconds end in a ValidationError that names the option, so
// WatchSettingsFrom stops before a Watch exists. The upper limit also keeps the multiplication by
// 1000 far inside the range of long long.
milliseconds DurationOption(const char* option, const std::string& text)
{
    const std::optional<double> seconds = ParseDuration(text);
    if (!seconds || *seconds <= 0 || *seconds > 1e9)
        throw CLI::ValidationError(option, "wants a duration above 0 such as 30, 30s, 5m or 1h, not '" + text + "'");
    // Rounds to the nearest millisecond but never down to zero: 1.5 seconds gives 1500, while
    // 0.0001 seconds would round to 0 and is lifted to 1, so that a duration accepted as positive
    // stays positive.
    return milliseconds(std::max<long long>(1, std::llround(*seconds * 1000.0)));
}

// The state's file: never the capture itself, nor a folder given for it; none for standard input
// unless one is given, as it has no folder of its own to keep one in.
std::string StatePath(const std::string& capture, const std::string& given)
{
    if (given.empty())
        return capture == "-" ? std::string() : DefaultStatePath(capture);
    // The error code selects the filesystem overloads that report a failure through it instead of
    // throwing, so a path that cannot be examined does not end the command with a filesystem
    // exception.
    std::error_code error;
    const auto whole = [&error](const std::string& name) { return std::filesystem::weakly_canonical(name, error); };
    // The trailing separator is tested on the text itself because is_directory is false for a
    // folder that does not exist yet.
    if (given.back() == '/' || given.back() == '\\' || std::filesystem::is_directory(given, error))
        throw CLI::ValidationError("--state", "wants a file, not the folder '" + given + "'");
    // Both names are resolved before they are compared, so another spelling of the capture is
    // caught too: with test.txt present, "./test.txt" and "test.txt" come out the same. Writing
    // the state over the capture would destroy the data being followed.
    if (whole(given) == whole(capture))
        throw CLI::ValidationError("--state", "wants a file of its own, not the capture");
    return given;
}

}  // namespace

// Binds each option to a member of `options` by reference, so that object must live until the
// command line has been parsed. Durations, the event list and the broker's address are kept as
// plain text here; WatchSettingsFrom checks and converts them afterwards.
void AddWatchOptions(CLI::App& command, WatchOptionText& options)
{
    command.add_option("CAPTURE", options.capture,
                       "the capture the monitor writes (test.txt); \"-\": standard input, followed to its end")
        ->required();
    command.add_flag("--json", options.json, "one JSON object per event instead of a CSV row");
    command.add_option("--stale", options.stale,
                       "no complete line for this long raises the \"no data\" alarm, never less than three "
                       "record periods; the next line clears it")
        ->type_name("DURATION")
        ->default_val("30");
    // The literals on both sides of the conditional join into one help text, so each branch has to
    // end with a space.
    command.add_option("--on-alarm", options.onAlarm,
#ifdef _WIN32
                       "run COMMAND (by cmd /d /s /c COMMAND) "
#else
                       "run COMMAND (by /bin/sh -c COMMAND) "
#endif
                       "once when an event chosen by --alarm-on is raised and once when it clears (once for one "
                       "without an end, such as a data gap). The event comes as one JSON line on its standard "
                       "input (the members of 'events --json') and in CLAM_EVENT, CLAM_PHASE, CLAM_TIME, "
                       "CLAM_LINE, CLAM_CLAM, CLAM_ANIMALS, CLAM_CLOSED, CLAM_HEALTHY, CLAM_NEEDED, CLAM_CAPTURE "
                       "(and CLAM_REMINDER with --repeat) in its environment, never in its command line")
        ->type_name("COMMAND");
    // The default matters: alarmOn starts out empty, and ChosenEvents reads an empty list as one
    // item without a name, which it does not take for an event.
    command.add_option("--alarm-on", options.alarmOn,
                       "the events that run the command and go to the broker, as 'events' names them, separated by "
                       "commas; \"health\" stands for flat sensor, stuck open, out of range and an animal's no "
                       "data, \"all\" for every event (closures too). The console prints every event")
        ->type_name("LIST")
        ->default_val(kDefaultAlarmOn);
    command.add_option("--state", options.state,
                       "keep what the command and the broker were told in FILE, so that a restart neither tells "
                       "them again what still stands nor leaves without its end what cleared meanwhile (default: "
                       "CAPTURE.watch-state; none for standard input)")
        ->type_name("FILE");
    command.add_option("--hook-timeout", options.hookTimeout, "a command still running after this long is ended")
        ->type_name("DURATION")
        ->default_val("10");
    // The check applies to a value that is given; without the option repeatMinutes keeps its 0,
    // which becomes a repeat of 0 ms.
    command.add_option("--repeat", options.repeatMinutes, "run the command again every MINUTES while an alarm stands")
        ->type_name("MINUTES")
        ->check(CLI::PositiveNumber);
#ifdef CLAMTOOL_MQTT
    // In a build without MQTT neither option is defined, so both texts stay empty and
    // WatchSettingsFrom passes over its broker block.
    command.add_option("--mqtt", options.mqtt,
                       "publish the events chosen by --alarm-on (QoS 1) to TOPIC/events and the station's status "
                       "(retained; \"offline\" when the watch ends, by its last will when it dies) to TOPIC/status "
                       "on the MQTT broker at HOST:PORT")
        ->type_name("HOST:PORT");
    command.add_option("--topic", options.topic, "the station's topic, e.g. stations/north (with --mqtt)")
        ->type_name("TOPIC");
#endif
#ifdef CLAMTOOL_STORE
    command.add_option("--db", options.db,
                       "write the capture's lines as they arrive (complete lines, committed at least every second) "
                       "and its events (one row per episode) into the station store FILE; started again, it goes "
                       "on where the store ends")
        ->type_name("FILE");
#endif
    AddTimeOptions(command, options.time);
    AddBehaviourOptions(command, options.behaviour);
}

// To be called once `command` has been parsed. Values are checked in the order they are converted,
// and the first bad one throws, so the caller gets either complete settings or none.
WatchSettings WatchSettingsFrom(const CLI::App& command, const WatchOptionText& options)
{
    WatchSettings settings;
    settings.capture = options.capture;
    settings.json = options.json;
    settings.stale = DurationOption("--stale", options.stale);
    settings.onAlarm = options.onAlarm;
    settings.hookTimeout = DurationOption("--hook-timeout", options.hookTimeout);
    // Minutes to milliseconds, fractions included: 0.5 gives 30000.
    settings.repeat = milliseconds(std::llround(options.repeatMinutes * 60000.0));
    // Entered when either text is given, so that one without the other is reported rather than
    // ignored.
    if (!options.mqtt.empty() || !options.topic.empty()) {
#ifdef CLAMTOOL_MQTT
        if (options.mqtt.empty() || options.topic.empty())
            throw CLI::ValidationError("--mqtt", "and --topic go together");
        // ParseHostPort writes the host and the port straight into the settings.
        if (!ParseHostPort(options.mqtt, settings.mqttHost, settings.mqttPort))
            throw CLI::ValidationError("--mqtt", "wants HOST:PORT, not '" + options.mqtt + "'");
        // MQTT keeps + and # for subscription filters; a message cannot be published to a topic
        // name that contains them.
        if (options.topic.find_first_of("+#") != std::string::npos)
            throw CLI::ValidationError("--topic", "wants a topic name without wildcards");
        settings.topic = options.topic;
#endif
    }
    settings.chosen = ChosenEvents(options.alarmOn);
    // Uses settings.capture, which has to be set by now, to derive the default name and to refuse
    // the capture itself.
    settings.statePath = StatePath(settings.capture, options.state);
    settings.db = options.db;
    settings.analysis = AnalysisSettingsFrom(command, options.time, options.behaviour);
    // Read from the analysis settings just filled in, so it must follow them. A period of 2.5
    // seconds becomes 2500 ms; without one settings.period keeps its 0.
    if (settings.analysis.time.period)
        settings.period = milliseconds(std::llround(*settings.analysis.time.period * 1000.0));
    return settings;
}

namespace {

// Defines the options and returns the action to run after parsing; the values are not converted
// until that action is called.
std::function<int()> DefineWatch(CLI::App& command)
{
    // Shared because the options outlive this call: the parser writes into them through the
    // references AddWatchOptions took, and the returned action holds its own share. `command` is
    // captured by reference and must therefore outlive the action.
    auto options = std::make_shared<WatchOptionText>();
    AddWatchOptions(command, *options);
    command.footer(
        "Follows CAPTURE as the monitor writes it (through its absence, a new \"Test\" that empties it, its "
        "replacement) and prints each event as it happens, in the columns of 'clamtool events' (or its JSON), "
        "with the watch's own events: \"no data\" and \"new acquisition\". What the capture held at the "
        "start is read first and its events printed; the command and the broker get the chosen events that "
        "happen while watched, and an alarm still standing at the end of it, unless the state file says they "
        "were told of it before; what they were told of and has cleared gets its end. Problems with the "
        "capture, the state, the command or the broker are reported on standard error and the watch goes on; "
        "Ctrl-C or SIGTERM ends it. From standard input (\"-\") every line is live as it comes; where it ends, "
        "the watch prints what still stands as 'clamtool events' does (its \"ongoing\" rows) and ends with exit "
        "status 0 (1 when it cannot be read)."
#ifndef CLAMTOOL_MQTT
        " --mqtt is not part of this build: publishing to an MQTT broker needs the Linux build with "
        "libmosquitto; --on-alarm with mosquitto_pub works here."
#endif
#ifndef CLAMTOOL_STORE
        " --db is not part of this build: the station store needs the Linux build with SQLite."
#endif
    );

    return [&command, options]() {
        // Watch keeps a reference to its settings, so they are declared before it and destroyed
        // after it. Bad values throw here, before the stop handlers are installed.
        const WatchSettings settings = WatchSettingsFrom(command, *options);
        InstallStopHandlers();
        Watch watch(settings);
        return watch.Run();
    };
}

}  // namespace

// Passes DefineWatch as a function, to be given the CLI app it fills; the action it returns yields
// the exit status of Watch::Run.
int RunWatch(int argc, char** argv)
{
    return RunCommand("watch", "follow a capture as it is written and report its events live", argc, argv, DefineWatch);
}
