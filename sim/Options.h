// The simulator's command line: what it runs as, where it links its terminal, what it sends.
#pragma once

#include "sim/ClamSchedule.h"
#include "sim/ControlCommand.h"
#include "sim/StampClock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class AfterHangup { Reopen, Exit };
// What --write puts in its file: the bytes as the monitor's capture stores them (each LF as
// CR LF, so the instrument's CR LF becomes CR CR LF), or as they go out on the line.
enum class WriteForm { Capture, Wire };

struct ScheduledFault {
    std::uint64_t afterRecord = 0;  // runs once this many records have gone out (0: at start)
    ControlCommand command;
};

struct Options {
    bool help = false;
    bool version = false;
    std::string link;
    Mode mode = Mode::Instrument;
    std::string replayFile;
    std::chrono::milliseconds period{1000};
    std::optional<std::uint64_t> seed;
    std::string separator = ",";
    std::optional<std::string> record;
    std::string recordsFile;
    std::vector<ScheduledFault> faults;
    std::optional<std::chrono::milliseconds> flood;
    std::string txLog;
    std::string control;
    AfterHangup afterHangup = AfterHangup::Reopen;

    std::optional<CalendarSeconds> start;
    std::optional<std::chrono::milliseconds> step;
    bool stress = true;
    bool rhythm = true;
    ClamSchedule schedule;
    std::string writeFile;  // "-": standard output
    std::uint64_t count = 0;
    WriteForm writeForm = WriteForm::Capture;

    // Simulated time between two records: --step, else the period (a second at full speed).
    std::chrono::milliseconds Step() const
    {
        return step.value_or(period.count() ? period : std::chrono::milliseconds(1000));
    }
    // Records carry simulated time, else the wall clock at which each is made.
    bool SimulatedTime() const { return start || step || !writeFile.empty(); }
};

// Fills `options` from argv; on a bad option returns false with a one-line reason in `error`.
// `portsDir` is $MONITOR_PORTS_DIR (or null): it decides the default link.
bool ParseOptions(int argc, char** argv, const char* portsDir, Options& options, std::string& error);

const char* UsageText();
