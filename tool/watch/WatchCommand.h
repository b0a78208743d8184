// clamtool watch: its command line, read into the watch's settings; also the command line of
// what runs a watch inside it (serve).
#pragma once

#include "tool/commands/AnalysisOptions.h"
#include "tool/watch/WatchSettings.h"

#include <CLI/CLI.hpp>

#include <string>

struct WatchOptionText {
    std::string capture;
    bool json = false;
    std::string stale = "30";
    std::string onAlarm;
    std::string hookTimeout = "10";
    double repeatMinutes = 0;
    std::string mqtt;
    std::string topic;
    std::string state;
    std::string db;
    std::string alarmOn;
    TimeOptionText time;
    BehaviourOptionText behaviour;
};

// CAPTURE and the watch's options.
void AddWatchOptions(CLI::App& command, WatchOptionText& options);
// A value that does not make sense throws CLI::ValidationError.
WatchSettings WatchSettingsFrom(const CLI::App& command, const WatchOptionText& options);

// clamtool watch, run on the arguments after its name; returns the exit status (2 for a bad
// command line, 1 when standard input cannot be read, else 0 once a stop is requested or standard
// input has ended).
int RunWatch(int argc, char** argv);
