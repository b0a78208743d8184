#include "Options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

enum OptionId {
    kLink = 256, kMode, kPeriod, kSeed, kSeparator, kRecord, kRecords, kFault, kFlood, kTxLog, kControl,
    kAfterHangup, kHelp
};

bool ParseUnsigned(const char* text, unsigned long long max, unsigned long long& value)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value <= max;
}

// "overlong:1000@3": the command with its words joined by ':', then '@' and the record count.
bool ParseFault(const std::string& text, ScheduledFault& fault, std::string& error)
{
    const std::size_t at = text.rfind('@');
    unsigned long long after = 0;
    if (at == std::string::npos || !ParseUnsigned(text.c_str() + at + 1, UINT64_MAX, after)) {
        error = "--fault wants COMMAND@RECORDS, e.g. overlong:1000@3";
        return false;
    }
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
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };

    options = Options{};
    options.link = portsDir && *portsDir ? std::string(portsDir) + "/COM1"
                                         : std::string(CLAMSIM_SOURCE_DIR) + "/build/ports/COM1";
    opterr = 0;  // the messages below say more than getopt's
    optind = 1;
    int id;
    while ((id = getopt_long(argc, argv, ":", longOptions, nullptr)) != -1) {
        const std::string value = optarg ? optarg : "";
        unsigned long long number = 0;
        switch (id) {
        case kLink:
            if (value.empty()) {
                error = "--link wants a path";
                return false;
            }
            options.link = value;
            break;
        case kMode: {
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
            if (value == "comma")
                options.separator = ",";
            else if (value == "comma-space")
                options.separator = ", ";
            else {
                error = "--separator wants comma or comma-space, not '" + value + "'";
                return false;
            }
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
            options.faults.push_back(fault);
            break;
        }
        case kFlood: {
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || errno != 0 || *end != '\0' || !(seconds > 0) || seconds > 86400) {
                error = "--flood wants seconds above 0, not '" + value + "'";
                return false;
            }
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
            if (value == "reopen")
                options.afterHangup = AfterHangup::Reopen;
            else if (value == "exit")
                options.afterHangup = AfterHangup::Exit;
            else {
                error = "--after-hangup wants reopen or exit, not '" + value + "'";
                return false;
            }
            break;
        case kHelp:
            options.help = true;
            break;
        case ':':
            error = std::string(argv[optind - 1]) + " wants a value";
            return false;
        default:
            error = "unknown option '" + std::string(argv[optind - 1]) + "'";
            return false;
        }
    }
    if (optind < argc) {
        error = "unexpected argument '" + std::string(argv[optind]) + "'";
        return false;
    }
    if (options.record && !options.recordsFile.empty()) {
        error = "--record and --records exclude each other";
        return false;
    }
    return true;
}

const char* UsageText()
{
    return R"usage(Usage: clamsim [OPTION]...
Stands in for the water-quality instrument on a pseudo-terminal: 'A' (0x41) starts its
stream of records, 'Q' (0x51) stops it; every other byte received is logged and ignored.

  --link PATH          link the terminal at PATH (default $MONITOR_PORTS_DIR/COM1,
                       else build/ports/COM1 of the source tree)
  --mode MODE          instrument (default): records after 'A' until 'Q';
                       loopback: echo every byte received, like a loop-back plug;
                       silence: read and log, never send;
                       replay:FILE: after 'A', send a capture file line by line, its
                       CR LF turned back into LF (CR CR LF into CR LF), then stop
  --period MS          time between records, 0 for full speed (default 1000)
  --seed N             seed of the generated values (default: from the system, logged)
  --separator SEP      comma (default) or comma-space between fields
  --record TEXT        send TEXT plus CR LF as every record
  --records FILE       send the lines of FILE, each plus CR LF, in turn and cycled
  --fault CMD@K        run a control command once K records have gone out (0: at start);
                       words joined by ':', e.g. --fault overlong:1000@3 (repeatable)
  --flood SECONDS      after 'A', send records as fast as the terminal takes them for
                       SECONDS, log the count, then stop
  --tx-log FILE        write every byte sent into FILE
  --control PATH       read control commands from the FIFO at PATH too (made if absent)
  --after-hangup WHAT  reopen (default): a new terminal at the same link; exit: end
  --help               show this text and exit

Control commands, one per line on standard input or the control FIFO:
  start, stop          as if 'A' or 'Q' had been received
  garbage N            send N random bytes, none of them LF
  zeros N              put N zero bytes in the middle of the next record
  overlong N           send one line of N bytes before its LF (the last of them CR)
  nolf                 send the next record without its LF
  burst N              send the next N records at once
  mode MODE            switch mode (replay FILE for a replay); stops the stream
  hangup               close the terminal, so the far end sees a hang-up
Faults are refused in loopback and silence modes.

Every record is "YYYY-MM-DD HH:MM:SS,<7 water-quality values>,<record number>,<16 valve
gapes>" and CR LF. Log lines on standard error read "HH:MM:SS.mmm clamsim: <event>", e.g.
"received 'A' (0x41): streaming started" and, on exit, "exiting: sent N bytes (R records)".
Exit status: 0 after SIGINT, SIGTERM or a hangup with --after-hangup exit; 1 when the
terminal, the link or a file cannot be set up; 2 for a bad option.
)usage";
}
