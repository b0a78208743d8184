/*
 * Builds the key that tells standing alarms apart and adds a field to an event in its environment,
 * JSON and text forms together, so that they stay in step. Both WithField overloads go through
 * WithValue, which works on its own copy and returns it, leaving the caller's event as it was
 * unless it was moved in.
 */
#include "tool/watch/WatchEvent.h"

#include "tool/formats/Json.h"

#include <cctype>
#include <utility>

std::string AlarmKey(const std::string& name, int clam)
{
    return clam == 0 ? name : name + " (clam " + std::to_string(clam) + ")";
}

std::string WatchEvent::Key() const
{
    return AlarmKey(name, clam);
}

namespace {

// value: as the environment and the line show it; json: as the object holds it.
WatchEvent WithValue(WatchEvent event, const std::string& name, const std::string& value, const std::string& json)
{
    std::string variable = "CLAM_";
    for (char c : name)
        variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    event.fields.emplace_back(variable, value);
    if (!event.json.empty() && event.json.back() == '}') {
        event.json.pop_back();
        // What is left of an empty object is "{" alone, which takes no comma: {} becomes
        // {"count":2}, while {"a":1} becomes {"a":1,"count":2}.
        if (event.json.size() > 1)
            event.json += ',';
        event.json += JsonQuote(name) + ":" + json + "}";
    }
    event.text += " (" + name + " " + value + ")";
    return event;
}

}  // namespace

WatchEvent WithField(WatchEvent event, const std::string& name, std::uint64_t number)
{
    const std::string value = std::to_string(number);
    return WithValue(std::move(event), name, value, value);
}

WatchEvent WithField(WatchEvent event, const std::string& name, const std::string& text)
{
    return WithValue(std::move(event), name, text, JsonQuote(text));
}
