// The animals' behaviour as table columns: each animal's state at a record, the opening and state
// columns that `table --behaviour` adds beside the values, and percentages as the tables write them.
#pragma once

#include "analysis/Behaviour.h"
#include "analysis/CaptureRecord.h"

#include <array>
#include <cstddef>
#include <deque>
#include <string>

enum class AnimalState : std::uint8_t { Unjudged, Open, Closed, Unhealthy, NoData };

// No data before a doubted sensor before the valve: what the group alarm counts as healthy and
// judged is open or closed here.
AnimalState StateOf(const ClamBehaviour& animal);

// A finite percentage rounded to 0.01, as the shortest text of that ("50", "33.3", "-0.25"); at
// most kPercentTextMax bytes.
constexpr std::size_t kPercentTextMax = 32;
char* WritePercent(char* out, double percent);

// ",clam N opening [%],clam N state" for every animal, after a row's values. With the quality
// flags a row waits before it is written, so the columns are taken when its record is seen and
// written in the same order.
class BehaviourColumns
{
public:
    static std::string Header();
    // The most a row's columns take.
    static constexpr std::size_t kTextMax = kClamCount * (2 + kPercentTextMax + 9);

    // The columns of a row's record; a line without values gets empty ones.
    void Take(const CaptureRecord& record, const Behaviour& behaviour);
    // The oldest columns taken and not yet written.
    char* WriteNext(char* out);

private:
    struct Row
    {
        std::array<double, kClamCount> opening; // NaN: none
        std::array<AnimalState, kClamCount> state;
    };

    std::deque<Row> m_rows;
};
