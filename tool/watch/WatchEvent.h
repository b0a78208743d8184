// WatchEvent: one event of the watch in the forms its outlets take: a line for the console, one
// JSON object for --json, the broker and a hook's standard input, and the fields a hook finds in
// its environment; with what the outlets need to tell one alarm from another.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the event does to what stands: said once (a gap in the data, a new acquisition), or the
// raising or clearing of something that stands in between (an alarm, a closure).
enum class Change : std::uint8_t { Once, Raised, Cleared };

struct WatchEvent {
    std::string text;  // one line, without its line end
    std::string json;  // one object on one line
    // Environment variables for a hook, e.g. {"CLAM_EVENT", "no data"}.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string name;  // as `events` writes it: "group alarm", "flat sensor", "no data", ...
    int clam = 0;      // 1 to 16 for an animal's event; 0 for the station's or the group's
    Change change = Change::Once;
    bool alarm = false;  // while it stands the station is in alarm (a closure is not)
    // Its episode's first moment, as written ("" when not known) and its line (0 when none): the
    // same for the raising and the clearing, so a restart can tell one episode from the next.
    std::string start;
    std::uint64_t startLine = 0;

    // What raising and clearing refer to: the name, and the animal for an animal's event, so that
    // one animal's flat sensor stands apart from another's and from the station's "no data".
    std::string Key() const;
};

std::string AlarmKey(const std::string& name, int clam);

// The event with one more number, as a JSON member and an environment variable (a reminder's count).
WatchEvent WithField(WatchEvent event, const std::string& name, std::uint64_t value);
// The event with one more text, e.g. who acknowledged an alarm.
WatchEvent WithField(WatchEvent event, const std::string& name, const std::string& text);
