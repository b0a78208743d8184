/*
 * Turns the argument vector into an Options value in two passes. The first walks the options with
 * getopt_long, checks each value by itself and stores it, while `given` collects the ids that
 * occurred. The second runs once everything is known and refuses combinations that do not go
 * together, so the order of options on the command line does not matter to it. Faults and modes go
 * through ParseControlCommand, schedule parts through the ClamSchedule parsers. The first problem
 * met ends parsing with false and a message in `error`.
 */
#include "sim/Options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <utility>

namespace {

// Starting at 256 keeps the ids clear of the character codes getopt_long returns itself, ':' for a
// missing value and '?' for an option it cannot match.
enum OptionId {
    kLink = 256, kMode, kPeriod, kSeed, kSeparator, kRecord, kRecords, kFault, kFlood, kTxLog, kControl,
    kAfterHangup, kStart, kStep, kNoStress, kCalm, kGroupClosure, kFlatSensor, kDeadAnimal, kWrite, kCount, kForm,
    kHelp, kVersion
};

// Options that shape generated records, and options that only a terminal has.
const std::set<int> kGeneratedOnly = {kStart, kStep, kNoStress, kCalm, kGroupClosure, kFlatSensor, kDeadAnimal};
// Membership is tested against what was typed, not against the resulting values, so even "--mode
// instrument", the default, is refused with --write. The period is in neither set, so it is
// accepted there.
const std::set<int> kTerminalOnly = {kLink, kMode, kFlood, kTxLog, kControl, kAfterHangup};

// Reads a whole decimal number from 0 to `max`, both included. `value` may be overwritten even
// when the result is false, so use it only after true.
bool ParseUnsigned(const char* text, unsigned long long max, unsigned long long& value)
{
    // The digit test also turns away an empty string, blanks and signs; strtoull would read "-1"
    // as 18446744073709551615 and set no error.
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value <= max;
}

// One of the words of `choices`, for `option`.
template <typename Value>
bool ParseChoice(const std::string& option, const std::string& value,
                 std::initializer_list<std::pair<const char*, Value>> choices, Value& result, std::string& error)
{
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (value == name) {
            result = choice;
            return true;
        }
        names += (names.empty() ? "" : " or ") + std::string(name);
    }
    error = option + " wants " + names + ", not '" + value + "'";
    return false;
}

// "overlong:1000@3": the command with its words joined by ':', then '@' and the record count.
bool ParseFault(const std::string& text, ScheduledFault& fault, std::string& error)
{
    // The last '@' splits, so a file name may hold one: "mode:replay:a@b@5" is the command
    // "mode:replay:a@b" after 5 records.
    const std::size_t at = text.rfind('@');
    unsigned long long after = 0;
    if (at == std::string::npos || !ParseUnsigned(text.c_str() + at + 1, UINT64_MAX, after)) {
        error = "--fault wants COMMAND@RECORDS, e.g. overlong:1000@3";
        return false;
    }
    // ParseControlCommand leaves its own reason in `error`, which the message below quotes before
    // overwriting it. `fault` is filled only once both halves are good.
    const std::optional<ControlCommand> command = ParseControlCommand(text.substr(0, at), ':', error);
    if (!command) {
        error = "--fault " + text + ": " + error;
        return false;
    }
    fault.afterRecord = after;
    fault.command = *command;
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, const char* portsDir, Options& options, std::string& error)
{
    static const option longOptions[] = {
        {"link", required_argument, nullptr, kLink},
        {"mode", required_argument, nullptr, kMode},
        {"period", required_argument, nullptr, kPeriod},
        {"seed", required_argument, nullptr, kSeed},
        {"separator", required_argument, nullptr, kSeparator},
        {"record", required_argument, nullptr, kRecord},
        {"records", required_argument, nullptr, kRecords},
        {"fault", required_argument, nullptr, kFault},
        {"flood", required_argument, nullptr, kFlood},
        {"tx-log", required_argument, nullptr, kTxLog},
        {"control", required_argument, nullptr, kControl},
        {"after-hangup", required_argument, nullptr, kAfterHangup},
        {"start", required_argument, nullptr, kStart},
        {"step", required_argument, nullptr, kStep},
        {"no-stress", no_argument, nullptr, kNoStress},
        {"calm", no_argument, nullptr, kCalm},
        {"group-closure", required_argument, nullptr, kGroupClosure},
        {"flat-sensor", required_argument, nullptr, kFlatSensor},
        {"dead-animal", required_argument, nullptr, kDeadAnimal},
        {"write", required_argument, nullptr, kWrite},
        {"count", required_argument, nullptr, kCount},
        {"form", required_argument, nullptr, kForm},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };

    // Starting from a fresh value keeps nothing from an earlier call. After a false return,
    // `options` holds whatever was stored before the problem, so callers should use it only after
    // true.
    options = Options{};
    // A null or empty portsDir falls back to the source tree's path; --link replaces either.
    options.link = portsDir && *portsDir ? std::string(portsDir) + "/COM1"
                                         : std::string(CLAMSIM_SOURCE_DIR) + "/build/ports/COM1";
    opterr = 0;  // the messages below say more than getopt's
    // getopt keeps its position in a global, so it is set back for the scan to begin at the first
    // argument.
    optind = 1;
    std::set<int> given;
    // Finds an option's spelling in the table by its id, so messages follow the table when an
    // option is renamed. The table's closing null entry ends the search.
    const auto nameOf = [&](int wanted) {
        for (const option* entry = longOptions; entry->name; ++entry)
            if (entry->val == wanted)
                return std::string("--") + entry->name;
        return std::string();
    };
    int id;
    // The short-option string holds only a colon: there are no short options, and the leading
    // colon makes getopt_long answer ':' for a missing value instead of '?'.
    while ((id = getopt_long(argc, argv, ":", longOptions, nullptr)) != -1) {
        // optarg is null for options that take no value, and a std::string cannot be built from
        // null.
        const std::string value = optarg ? optarg : "";
        unsigned long long number = 0;
        given.insert(id);
        switch (id) {
        case kLink:
            if (value.empty()) {
                error = "--link wants a path";
                return false;
            }
            options.link = value;
            break;
        case kMode: {
            // The value is parsed as a whole mode command, so both ways of setting a mode accept
            // the same words. "replay:a:b" becomes "mode:replay:a:b" and gives the file "a:b". The
            // parser's reason is replaced, because the command line wants a colon where the
            // control input has a space.
            const std::optional<ControlCommand> command = ParseControlCommand("mode:" + value, ':', error);
            if (!command) {
                error = "--mode wants instrument, loopback, silence or replay:FILE";
                return false;
            }
            options.mode = command->mode;
            options.replayFile = command->file;
            break;
        }
        case kPeriod:
            if (!ParseUnsigned(value.c_str(), 3600000, number)) {
                error = "--period wants milliseconds from 0 to 3600000, not '" + value + "'";
                return false;
            }
            options.period = std::chrono::milliseconds(number);
            break;
        case kSeed:
            if (!ParseUnsigned(value.c_str(), UINT64_MAX, number)) {
                error = "--seed wants an unsigned number, not '" + value + "'";
                return false;
            }
            options.seed = number;
            break;
        case kSeparator:
            if (!ParseChoice<std::string>("--separator", value, {{"comma", ","}, {"comma-space", ", "}},
                                          options.separator, error))
                return false;
            break;
        case kRecord:
            options.record = value;
            break;
        case kRecords:
            options.recordsFile = value;
            break;
        case kFault: {
            ScheduledFault fault;
            if (!ParseFault(value, fault, error))
                return false;
            // Repeated --fault options add up in the order given, while a repeated plain option
            // such as --period keeps its last value.
            options.faults.push_back(fault);
            break;
        }
        case kFlood: {
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(value.c_str(), &end);
            // Writing the test as !(seconds > 0) also rejects "nan", since nan > 0 is false; "inf"
            // fails the upper bound of one day.
            if (value.empty() || errno != 0 || *end != '\0' || !(seconds > 0) || seconds > 86400) {
                error = "--flood wants seconds above 0, not '" + value + "'";
                return false;
            }
            // Rounded to whole milliseconds, so 0.25 becomes 250 and 1.0006 becomes 1001.
            options.flood = std::chrono::milliseconds(std::lround(seconds * 1000));
            break;
        }
        case kTxLog:
            options.txLog = value;
            break;
        case kControl:
            options.control = value;
            break;
        case kAfterHangup:
            if (!ParseChoice("--after-hangup", value, {{"reopen", AfterHangup::Reopen}, {"exit", AfterHangup::Exit}},
                             options.afterHangup, error))
                return false;
            break;
        case kStart:
            options.start = ParseDateTime(value);
            if (!options.start) {
                error = "--start wants a date and time such as \"2026-03-01 08:00:00\", not '" + value + "'";
                return false;
            }
            break;
        case kStep:
            // Zero passes ParseUnsigned and needs a test of its own; the period may be 0, the
            // simulated step may not.
            if (!ParseUnsigned(value.c_str(), 3600000, number) || number == 0) {
                error = "--step wants milliseconds from 1 to 3600000, not '" + value + "'";
                return false;
            }
            options.step = std::chrono::milliseconds(number);
            break;
        case kNoStress:
            options.stress = false;
            break;
        // Includes what --no-stress does. Neither option switches anything back on, so the two
        // combine in either order.
        case kCalm:
            options.stress = false;
            options.rhythm = false;
            break;
        case kGroupClosure: {
            // Declared inside the case, so each occurrence starts from GroupClosure's defaults and
            // takes nothing from the one before.
            GroupClosure closure;
            if (!ParseGroupClosure(value, closure, error)) {
                error = "--group-closure " + value + ": " + error;
                return false;
            }
            options.schedule.groupClosures.push_back(closure);
            break;
        }
        case kFlatSensor:
        case kDeadAnimal: {
            SensorEvent event;
            // Both options share one parser and differ in takesLength and in the list the event
            // joins: "for=" is meant for a flat sensor only, since death has no end.
            if (!ParseSensorEvent(value, id == kFlatSensor, event, error)) {
                error = nameOf(id) + " " + value + ": " + error;
                return false;
            }
            (id == kFlatSensor ? options.schedule.flatSensors : options.schedule.deadAnimals).push_back(event);
            break;
        }
        case kWrite:
            // The checks after the loop take an empty writeFile to mean that --write is absent, so
            // an empty name must not get through.
            if (value.empty()) {
                error = "--write wants a file, or - for standard output";
                return false;
            }
            options.writeFile = value;
            break;
        case kCount:
            if (!ParseUnsigned(value.c_str(), UINT64_MAX, number) || number == 0) {
                error = "--count wants a number of records above 0, not '" + value + "'";
                return false;
            }
            options.count = number;
            break;
        case kForm:
            if (!ParseChoice("--form", value, {{"capture", WriteForm::Capture}, {"wire", WriteForm::Wire}},
                             options.writeForm, error))
                return false;
            break;
        case kHelp:
            // Only a flag: scanning goes on, so a bad option after --help still makes the call
            // fail.
            options.help = true;
            break;
        case kVersion:
            options.version = true;
            break;
        case ':':
            error = std::string(argv[optind - 1]) + " wants a value";
            return false;
        // getopt_long accepts unambiguous abbreviations, so "--sta" is --start, while "--st" could
        // also be --step and lands here as '?'.
        default:
            error = "unknown option '" + std::string(argv[optind - 1]) + "'";
            return false;
        }
    }
    // getopt_long finishes with optind at the first word that is no option. No such words are
    // taken, so a stray one is an error rather than ignored.
    if (optind < argc) {
        error = "unexpected argument '" + std::string(argv[optind]) + "'";
        return false;
    }
    if (options.record && !options.recordsFile.empty()) {
        error = "--record and --records exclude each other";
        return false;
    }
    // An empty --record text still counts as given, because the test asks whether `record` is set,
    // not what it holds.
    if (options.record || !options.recordsFile.empty())
        for (int shaping : kGeneratedOnly)
            if (given.count(shaping)) {
                error = nameOf(shaping) + " shapes generated records: not with --record or --records";
                return false;
            }
    // Without --write the command line describes a terminal run: the options that only shape a
    // file are refused and the remaining checks are skipped.
    if (options.writeFile.empty()) {
        for (int writing : {kCount, kForm})
            if (given.count(writing)) {
                error = nameOf(writing) + " goes with --write";
                return false;
            }
        return true;
    }
    if (!options.count) {
        error = "--write wants --count N too";
        return false;
    }
    for (int terminal : kTerminalOnly)
        if (given.count(terminal)) {
            error = "--write makes no terminal: " + nameOf(terminal) + " does not apply";
            return false;
        }
    // IsFault lets burst through, so it is named separately: it concerns how soon records go out,
    // which means nothing when a file is written at full speed. Start, stop, mode and hangup fail
    // IsFault. Since these faults come from ParseFault, fault.command.text shows the colon form,
    // as in "burst:5".
    for (const ScheduledFault& fault : options.faults)
        if (!IsFault(fault.command) || fault.command.kind == ControlCommand::Kind::Burst) {
            error = "--fault " + fault.command.text + ": only garbage, zeros, overlong and nolf go with --write";
            return false;
        }
    return true;
}

// The text is one raw string literal, so the pointer stays valid for the whole run and must not be
// freed. It starts right after the opening parenthesis, which keeps a blank line from the top.
// Option names, defaults and limits in it are typed by hand, not taken from the table or the
// checks above, so a change there needs one here.
const char* UsageText()
{
    return R"usage(Usage: clamsim [OPTION]...
Stands in for the water-quality instrument on a pseudo-terminal: 'A' (0x41)
starts its stream of records, 'Q' (0x51) stops it; every other byte received is
logged and ignored.

  --link PATH          link the terminal at PATH (default
                       $MONITOR_PORTS_DIR/COM1, else build/ports/COM1 of the
                       source tree)
  --mode MODE          instrument (default): records after 'A' until 'Q';
                       loopback: echo every byte received, like a loop-back
                       plug;
                       silence: read and log, never send;
                       replay:FILE: after 'A', send a capture file line by line,
                       its CR LF turned back into LF (CR CR LF into CR LF), then
                       stop
  --period MS          time between records, 0 for full speed (default 1000)
  --seed N             seed of the generated values (default: from the system,
                       logged)
  --separator SEP      comma (default) or comma-space between fields
  --record TEXT        send TEXT plus CR LF as every record
  --records FILE       send the lines of FILE, each plus CR LF, in turn and
                       cycled
  --fault CMD@K        run a control command once K records have gone out
                       (0: at start); words joined by ':', e.g.
                       --fault overlong:1000@3 (repeatable)
  --flood SECONDS      after 'A', send records as fast as the terminal takes
                       them for SECONDS, log the count, then stop
  --tx-log FILE        write every byte sent into FILE
  --control PATH       read control commands from the FIFO at PATH too (made if
                       absent)
  --after-hangup WHAT  reopen (default): a new terminal at the same link;
                       exit: end
  --help               show this text and exit
  --version            show the version and the commit built from, and exit

Generated records (none of these with --record or --records):
  --start TIME         simulated time: the first record carries TIME
                       ("YYYY-MM-DD HH:MM:SS", also with 'T'), each next one the
                       step later however fast records go out, with no time zone
                       and no daylight-saving change (default: the wall clock
                       when each record is made)
  --step MS            simulated time between two records, from now unless
                       --start says otherwise (default: the period, 1000 at
                       period 0)
  --no-stress          no random stress events (most clams closing at once)
  --calm               the clams stay open: no rhythms, no stress events, only
                       what is scheduled below
  --group-closure at=AT,for=FOR[,animals=N|sensors=LIST][,spread=S]
                       from AT on, N animals (drawn by the seed among those
                       neither dead nor flat; default 16) or the sensors of LIST
                       (e.g. 1-5+9) snap shut between two records, each stays
                       shut for FOR records, then shows its usual open gape at
                       once; spread=S spreads the closings evenly over S, in the
                       order logged (default 0: all at AT) (repeatable)
  --flat-sensor sensor=N,at=AT[,for=FOR]
                       from AT on the sensor repeats the value it last showed,
                       give or take one count (a range of at most 2), for good
                       or for FOR (repeatable)
  --dead-animal sensor=N,at=AT
                       from AT on the animal eases wider open than it ever was
                       (halfway from its own open gape to 2500) within some 30
                       records and rests there, give or take one count; it
                       closes no more (repeatable)
  AT, FOR and S are counts of records (at=600: from the 601st record on, as with
  --fault) or simulated time since the first record: 90s, 10m, 2h (from the
  first record stamped at or after it). The schedule is logged at start, record
  numbers and date-times included.

A capture without a terminal:
  --write FILE         write --count records to FILE (- for standard output) as
                       fast as it takes them, stamped with simulated time, then
                       exit; garbage, zeros, overlong and nolf faults apply as
                       scheduled
  --count N            how many records --write makes
  --form FORM          capture (default): every LF stored as CR LF, as in the
                       monitor's capture, so records end in CR CR LF; wire: as
                       sent, in CR LF

Control commands, one per line on standard input or the control FIFO:
  start, stop          as if 'A' or 'Q' had been received
  garbage N            send N random bytes, none of them LF
  zeros N              put N zero bytes in the middle of the next record
  overlong N           send one line of N bytes before its LF (the last of them
                       a CR)
  nolf                 send the next record without its LF
  burst N              send the next N records at once
  mode MODE            switch mode (replay FILE for a replay); stops the stream
  hangup               close the terminal, so the far end sees a hang-up
Faults are refused in loopback and silence modes.

Every record is "YYYY-MM-DD HH:MM:SS,<7 water-quality values>,<record number>,
<16 valve gapes>" and CR LF: the values with two decimals, records numbered
from 1, the gapes whole counts from 0 to 2500. Log lines on standard error read
"HH:MM:SS.mmm clamsim: <event>", e.g. "received 'A' (0x41): streaming started"
and, on exit, "exiting: sent N bytes (R records)".
Exit status: 0 after SIGINT, SIGTERM, a hangup with --after-hangup exit or a
whole --write; 1 when the terminal, the link or a file cannot be set up or
written; 2 for a bad option.
)usage";
}
