// ClamSchedule: clam behaviour laid down on the command line, each part from a known record on:
// group closures, sensors that go flat, animals that die. A capture then holds known events at
// known times.
#pragma once

#include "sim/StampClock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr int kClams = 16;

// A place or a length on the records' own time line: a count of records, or simulated time that
// becomes the records that cover it.
struct RecordSpan {
    std::uint64_t amount = 0;
    bool inTime = false;  // amount in milliseconds, else in records

    std::uint64_t Records(std::chrono::milliseconds step) const;
};

struct GroupClosure {
    RecordSpan at;
    RecordSpan length;
    RecordSpan spread;          // the closings spread evenly over this, the first at `at`
    int count = kClams;         // animals chosen by the seed, when `sensors` is empty
    std::vector<int> sensors;   // 1 to 16, in closing order
};

struct SensorEvent {
    int sensor = 0;  // 1 to 16
    RecordSpan at;
    std::optional<RecordSpan> length;  // for good when absent
};

struct ClamSchedule {
    std::vector<GroupClosure> groupClosures;
    std::vector<SensorEvent> flatSensors;
    std::vector<SensorEvent> deadAnimals;

    bool Empty() const { return groupClosures.empty() && flatSensors.empty() && deadAnimals.empty(); }
};

// "at=10m,for=5m,animals=10", "at=600,for=300,sensors=1-5+9,spread=3"; false with a reason.
bool ParseGroupClosure(const std::string& text, GroupClosure& closure, std::string& error);
// "sensor=3,at=1h" and, for a flat sensor only, ",for=2h".
bool ParseSensorEvent(const std::string& text, bool takesLength, SensorEvent& event, std::string& error);

// One clam's schedule in record indices (0: the first record); intervals are [from, to).
struct ClamPlan {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> closed;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> flat;
    std::optional<std::uint64_t> deadFrom;

    static bool Within(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals, std::uint64_t index);
};
using ClamPlans = std::array<ClamPlan, kClams>;

// Each clam's plan at `step` per record. Animals chosen by count are drawn with `seed` from those
// neither dead nor flat when their closure begins. Logs what it laid down, with the records'
// date-times when `clock` foretells them.
ClamPlans PlanClams(const ClamSchedule& schedule, std::chrono::milliseconds step, std::uint64_t seed,
                    const StampClock& clock);
