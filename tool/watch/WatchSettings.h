// What the watch's command line gives it, and the choice of the events that reach its outlets
// (the operator's command and the broker) by --alarm-on.
#pragma once

#include "analysis/CaptureAnalysis.h"

#include <chrono>
#include <set>
#include <string>
#include <vector>

struct WatchSettings {
    std::string command = "watch";  // what the messages on standard error say they come from
    std::string capture;
    bool json = false;
    std::chrono::milliseconds stale{30000};
    std::string onAlarm;
    std::chrono::milliseconds hookTimeout{10000};
    std::chrono::milliseconds repeat{0};
    std::string mqttHost;
    int mqttPort = 0;
    std::string topic;
    std::string statePath;
    std::string db;  // the station store the lines and events go into, when given
    std::set<std::string> chosen;  // what reaches the hook and the broker, by Choice()
    AnalysisSettings analysis;
    std::chrono::milliseconds period{0};  // the record period, when given
};

// The watch's own events; its "no data" is the station's silence, apart from an animal's.
extern const char* const kNoData;
extern const char* const kNewAcquisition;
// Someone acknowledged the latched group alarm on the station's page.
extern const char* const kAcknowledged;
extern const char* const kDefaultAlarmOn;

// The names of the events that have rows, the analysis's and the watch's own, in the order of
// the kinds.
std::vector<std::string> EventNames();
bool IsEventName(const std::string& name);
// What --alarm-on chooses by: the event's name, with an animal's "no data" apart from the station's.
std::string Choice(const std::string& name, bool animal);
// --alarm-on: event names ("no data" for the station's and the animals'), "health" for every change
// of an animal's health, "all" for every event; a name that is no event's throws CLI::ValidationError.
std::set<std::string> ChosenEvents(const std::string& list);
