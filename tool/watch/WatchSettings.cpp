/*
 * Turns the event list of --alarm-on into the set of names that Watch looks events up in. Names
 * are checked against the analysis's kinds that have rows plus the watch's own, and are stored
 * through Choice, which the lookup uses as well, so both sides must keep the same form.
 */
#include "tool/watch/WatchSettings.h"

#include "tool/formats/EventText.h"

#include <CLI/CLI.hpp>

#include <algorithm>

const char* const kNoData = "no data";
const char* const kNewAcquisition = "new acquisition";
const char* const kAcknowledged = "acknowledged";
const char* const kDefaultAlarmOn = "group alarm,group undetermined,no data,health,acknowledged";

std::vector<std::string> EventNames()
{
    std::vector<std::string> names;
    for (EventKind kind : kEventKinds) {
        // IsEventRow takes a whole event, so a blank one carrying just the kind stands in for it.
        BehaviourEvent event;
        event.kind = kind;
        if (IsEventRow(event))
            names.push_back(EventName(kind));
    }
    names.push_back(kNewAcquisition);
    names.push_back(kAcknowledged);
    return names;
}

bool IsEventName(const std::string& name)
{
    const std::vector<std::string> names = EventNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Choice(const std::string& name, bool animal)
{
    return name == kNoData && animal ? "no data of an animal" : name;
}

std::set<std::string> ChosenEvents(const std::string& list)
{
    const std::vector<std::string> names = EventNames();
    std::set<std::string> chosen;
    const auto choose = [&chosen](const std::string& name) {
        chosen.insert(Choice(name, false));
        chosen.insert(Choice(name, true));
    };
    // With <= the text after the last comma is read too, even when empty. For "health,all" the
    // commas are taken at 6 and 10, and `at` goes 0, 7, 11, which ends the loop.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(at, comma - at);
        item.erase(0, item.find_first_not_of(' '));
        // For an item of spaces alone the line above has erased everything; npos + 1 then wraps to
        // 0, which is valid on the empty string.
        item.erase(item.find_last_not_of(' ') + 1);
        at = comma + 1;
        if (item == "all") {
            std::for_each(names.begin(), names.end(), choose);
        } else if (item == "health") {
            // Inserts just the animal's form, so "health" does not bring in the station's own "no
            // data".
            for (EventKind kind : kEventKinds)
                if (IsHealthChange(kind))
                    chosen.insert(Choice(EventName(kind), true));
        } else if (IsEventName(item)) {
            choose(item);
        } else {
            std::string valid;
            for (const std::string& name : names)
                valid += "\"" + name + "\", ";
            throw CLI::ValidationError("--alarm-on", "'" + item + "' is no event's name; the names are " + valid +
                                                         "\"health\" and \"all\"");
        }
    }
    return chosen;
}

