// The station's status as the watch publishes it (retained by the broker): one JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StationStatus {
    std::string lastLineTime;  // the machine's time when a line last arrived; "" before the first
    std::string recordTime;    // the last record's own time; "" when it gives none
    std::uint64_t recordLine = 0;
    std::vector<std::string> alarms;  // what stands, e.g. "group alarm", "flat sensor (clam 3)"
};

// `time` is the machine's clock now; `state` is "ok" or "alarm" as the alarms stand, unless given
// (e.g. "offline").
std::string StatusJson(const StationStatus& status, const char* state = nullptr);
// The status the broker retains as the watch's last will: what only a running watch knows is null.
std::string OfflineWill();
