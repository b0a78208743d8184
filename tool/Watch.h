// clamtool watch: follows a capture while the monitor writes it, runs the analysis on the live
// lines and hands each event to the console, the operator's command and the broker.
#pragma once

#include <chrono>
#include <string>

struct WatchOptions {
    std::string capture;
    bool json = false;
    std::chrono::milliseconds stale{30000};
    std::chrono::milliseconds period{0};  // zero: learnt from the arrivals
    std::string onAlarm;
    std::chrono::milliseconds hookTimeout{10000};
    std::chrono::milliseconds repeat{0};
    std::string mqttHost;
    int mqttPort = 0;
    std::string topic;
};

// Exit status 2 with the reason in `error` for a bad command line; `help` set for --help.
int ParseWatchOptions(int argc, char** argv, WatchOptions& options, bool& help, std::string& error);
const char* WatchUsage();

// Runs until interrupted (Ctrl-C, SIGTERM); the exit status.
int RunWatch(const WatchOptions& options);
