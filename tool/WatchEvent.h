// WatchEvent: one event of the watch in the forms its outlets take: a line for the console, one
// JSON object for --json, the broker and a hook's standard input, and the fields a hook finds in
// its environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct WatchEvent {
    std::string text;  // one line, without its line end
    std::string json;  // one object on one line
    // Environment variables for a hook, e.g. {"CLAM_EVENT", "no-data"}.
    std::vector<std::pair<std::string, std::string>> fields;
    // Alarms only: what is raised or cleared ("no-data", "group-closure"), empty for other events.
    std::string alarm;
    bool raised = false;
};

// The event with one more member and environment variable (a reminder's count, say).
WatchEvent WithField(WatchEvent event, const std::string& name, const std::string& value);
