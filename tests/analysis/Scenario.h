// Hand-made captures for the behaviour definitions: one line a second, each animal's gape given
// by a few lines of code, so that every event is known beforehand.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "analysis/CaptureSummary.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

constexpr double kOpen = 1500.0;
constexpr double kClosed = 100.0;
// A gape of clam 1 that leaves the whole record out; any clam's field that reads "ERR".
constexpr double kNoRecord = std::numeric_limits<double>::quiet_NaN();
constexpr double kNotNumber = -12345.0;
// 2024-01-01T00:00:00, as the analysis clock counts it.
extern const double kEpoch;

// Gape of clam (1 to 16) at second t.
using Scenario = std::function<double(int clam, int t)>;
// The leading field of the record of second t.
using TimeText = std::function<std::string(int t)>;

// An open animal that moves (never flat, never still for long): 1450 to 1550. Its learnt open
// reference is about 1545, so its closed one is 500 below: 1045.
double Moving(int clam, int t);
// Second t as an ISO 8601 date-time without a zone, counted from 2024-01-01 00:00:00.
std::string IsoTime(int t);

struct Capture
{
    int seconds = 0;
    Scenario gapes;
    TimeText time = IsoTime;
    std::string before; // bytes ahead of the first record
};

struct Analysed
{
    std::vector<BehaviourEvent> events;
    CaptureSummary summary;
    ReaderCounts counts;
    std::uint64_t clockSteps = 0;
    std::uint64_t untimed = 0;
    std::uint64_t firstUntimedLine = 0;
};

Analysed Analyse(const Capture& capture, const BehaviourSettings& settings = {});
std::vector<BehaviourEvent> Analyse(int seconds, const Scenario& scenario, const BehaviourSettings& settings = {});

// The events of one kind (and of one clam, when given).
std::vector<BehaviourEvent> Only(const std::vector<BehaviourEvent>& events, EventKind kind, int clam = 0);
// Seconds since the scenario's start of a moment.
double At(const EventMoment& moment);
