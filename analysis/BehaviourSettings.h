// The thresholds of the behaviour definitions (opening, closure, health, data gaps, group alarm),
// as data: the state machines read them, the command line sets them.
#pragma once

#include "data/ChannelTable.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

// Opening in percent of the animal's own range: 0 % at its closed reference, 100 % at its open one.
struct OpeningSettings
{
    // References learnt from every gape seen so far (a fixed histogram of 1-count bins over the
    // scale): the closed one at the low percentile, the open one at the high percentile.
    double lowPercentile = 5.0;
    double highPercentile = 95.0;
    // The closed reference lies at least this far (counts) below the open one, so an animal that
    // has not yet closed while learnt still shows its first closure.
    double minimumRange = 500.0;
    // Opening is judged once an animal's gapes have been learnt for this long (seconds).
    double learnSeconds = 600.0;
    // References the operator fixed, per clam (index 0 is clam 1); a fixed one is never learnt.
    std::array<std::optional<double>, kClamCount> closedReference{};
    std::array<std::optional<double>, kClamCount> openReference{};
};

// Closed below closeBelow, open again above reopenAbove (percent): the gap between them is the
// hysteresis that keeps one closure one closure.
struct ClosureSettings
{
    double closeBelow = 20.0;
    double reopenAbove = 30.0;
    // A closure shorter than this (seconds) is a micro-closure: the quick partial closing and
    // reopening of an animal that goes on filtering, counted but not an event, and not a closure
    // for the group. A closure is reported once it has lasted this long.
    double minimumSeconds = 60.0;
};

struct HealthSettings
{
    // Flat sensor: every gape for flatSeconds within a band narrower than flatRange counts.
    double flatRange = 3.0;
    double flatSeconds = 600.0;
    // Stuck wide open (the sign of a dead animal): no movement (every gape within the flat band)
    // at an opening of at least wideOpen percent, for stuckSeconds. The opening is taken against
    // the references as they were when the motionless run began: a dead animal gapes wider than
    // its usual open gape, a sensor that froze mid-range does not.
    double wideOpen = 100.0;
    double stuckSeconds = 2 * 3600.0;
    // Out of range: a gape below lowest or above highest (or not finite); cleared after
    // outOfRangeClearSeconds without one.
    double lowest = 0.0;
    double highest = 2500.0;
    double outOfRangeClearSeconds = 60.0;

    bool InRange(double gape) const { return std::isfinite(gape) && gape >= lowest && gape <= highest; }
};

struct GapSettings
{
    // A step between records longer than this many record periods is a gap in the data.
    double periods = 3.0;
};

// At least `count` of the healthy animals closed at once (default: half of them, rounded up, at
// least one) for holdSeconds raises the alarm; it clears once fewer are closed for clearSeconds.
struct GroupSettings
{
    std::optional<int> count;
    double holdSeconds = 300.0;
    double clearSeconds = 60.0;
};

struct BehaviourSettings
{
    OpeningSettings opening;
    ClosureSettings closure;
    HealthSettings health;
    GapSettings gap;
    GroupSettings group;
};

// Empty when the settings make sense together, else what is wrong, in the words of an option.
std::string CheckSettings(const BehaviourSettings& settings);
