#include "tool/watch/WatchEvent.h"

#include "tool/formats/Json.h"

#include <cctype>

std::string AlarmKey(const std::string& name, int clam)
{
    return clam == 0 ? name : name + " (clam " + std::to_string(clam) + ")";
}

std::string WatchEvent::Key() const
{
    return AlarmKey(name, clam);
}

WatchEvent WithField(WatchEvent event, const std::string& name, std::uint64_t number)
{
    const std::string value = std::to_string(number);
    std::string variable = "CLAM_";
    for (char c : name)
        variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    event.fields.emplace_back(variable, value);
    if (!event.json.empty() && event.json.back() == '}') {
        event.json.pop_back();
        if (event.json.size() > 1)
            event.json += ',';
        event.json += JsonQuote(name) + ":" + value + "}";
    }
    event.text += " (" + name + " " + value + ")";
    return event;
}
