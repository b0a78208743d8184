/*
 * Builds the status object that is published for the station, either from what the watch knows now
 * or as the fixed text for when it is gone. Both forms carry the same keys, so a reader can treat
 * them alike.
 */
#include "tool/watch/WatchStatus.h"

#include "tool/formats/Json.h"
#include "tool/platform/WallClock.h"

#include <chrono>

std::string StatusJson(const StationStatus& status, const char* state)
{
    // Raw takes text that is already JSON, so quoting is done here.
    const auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : JsonQuote(text); };
    std::vector<std::string> alarms;
    for (const std::string& alarm : status.alarms)
        alarms.push_back(JsonQuote(alarm));
    return JsonObject()
        .String("time", LocalTimeText(std::chrono::system_clock::now()))
        .Raw("last_line", textOrNull(status.lastLineTime))
        .Raw("record_time", textOrNull(status.recordTime))
        .Raw("record_line", status.recordLine ? std::to_string(status.recordLine) : "null")
        .String("state", state ? state : status.alarms.empty() ? "ok" : "alarm")
        .Raw("alarms", JsonArray(alarms))
        .Text();
}

// Reads no clock and gives null, not an empty list, for the alarms: none standing would be a
// claim.
std::string OfflineWill()
{
    return JsonObject()
        .Raw("time", "null")
        .Raw("last_line", "null")
        .Raw("record_time", "null")
        .Raw("record_line", "null")
        .String("state", "offline")
        .Raw("alarms", "null")
        .Text();
}
