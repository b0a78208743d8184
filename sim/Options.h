// The simulator's command line: what it runs as, where it links its terminal, what it sends.
#pragma once

#include "ControlCommand.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class AfterHangup { Reopen, Exit };

struct ScheduledFault {
    std::uint64_t afterRecord = 0;  // runs once this many records have gone out (0: at start)
    ControlCommand command;
};

struct Options {
    bool help = false;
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
};

// Fills `options` from argv; on a bad option returns false with a one-line reason in `error`.
// `portsDir` is $MONITOR_PORTS_DIR (or null): it decides the default link.
bool ParseOptions(int argc, char** argv, const char* portsDir, Options& options, std::string& error);

const char* UsageText();
