// What the behaviour analysis reports: closures, health changes, data gaps and group alarms.
#pragma once

#include "analysis/CaptureRecord.h"
#include "analysis/Timestamp.h"

#include <cstdint>
#include <optional>

enum class EventKind : std::uint8_t {
    Closure,           // one clam's valves closed for at least the shortest closure
    FlatSensor,        // one clam's sensor shows no change at all while the animal is not closed
    StuckOpen,         // one clam gapes wide open without moving: the sign of a dead animal
    OutOfRange,        // one clam's sensor gives values outside its scale
    NoData,            // one clam's gape is not a number or missing for longer than the gap rule allows
    DataGap,           // no record for longer than the gap rule allows
    ClockStep,         // the records' time went back, or jumped forward while lines kept arriving
    GroupAlarm,        // many healthy animals closed together
    GroupUndetermined, // no healthy animal is left: whether the group is closed is not known
    MicroClosure,      // a closure shorter than the shortest one (End phase only; counted, no row)
};

// Every kind, in the order above: what lists or chooses kinds by name goes through these.
constexpr EventKind kEventKinds[] = {EventKind::Closure,    EventKind::FlatSensor, EventKind::StuckOpen,
                                     EventKind::OutOfRange, EventKind::NoData,     EventKind::DataGap,
                                     EventKind::ClockStep,  EventKind::GroupAlarm, EventKind::GroupUndetermined,
                                     EventKind::MicroClosure};

enum class EventPhase : std::uint8_t {
    Begin,   // the closure starts, the condition or alarm is raised
    End,     // the closure ends, the condition or alarm clears; a gap's records resume
    Ongoing, // the input ended while it still stood (batch runs only)
};

// A point of the history: its line (and capture), the analysis clock and the record's time when known.
struct EventMoment
{
    std::uint64_t line = 0;
    double clock = 0.0;
    std::optional<Timestamp> time;
    std::uint32_t capture = 0;

    LinePosition Position() const { return {capture, line}; }
};

struct BehaviourEvent
{
    EventKind kind = EventKind::Closure;
    EventPhase phase = EventPhase::Begin;
    int clam = 0; // 1 to 16; 0 for a gap or the group alarm
    // When it was recognised: the record that completed the condition.
    EventMoment at;
    // The episode: from its first record to its last (End and Ongoing phases). For a gap, the last
    // record before it and the first after it (a clock step likewise); for a cleared alarm, end
    // is when the group last fell below the count.
    EventMoment start;
    EventMoment end;
    // end - start, seconds (End and Ongoing phases); for a clock step, its size: the records' step
    // less the step the clock took (negative when the time went back).
    double duration = 0.0;
    // Closure: the lowest opening (percent) it reached so far.
    double minOpening = 0.0;
    // Group alarm: the closed healthy animals (bit n-1 for clam n), how many, of how many healthy,
    // and how many the alarm needed.
    std::uint16_t animals = 0;
    int closed = 0;
    int healthy = 0;
    int needed = 0;
};

// The event is about one animal (its clam is set), not the capture or the group.
inline bool ForClam(EventKind kind)
{
    return kind == EventKind::Closure || kind == EventKind::FlatSensor || kind == EventKind::StuckOpen ||
           kind == EventKind::OutOfRange || kind == EventKind::NoData || kind == EventKind::MicroClosure;
}

// The event is about the group: it carries the closed, healthy and needed animals.
inline bool IsGroupEvent(EventKind kind)
{
    return kind == EventKind::GroupAlarm || kind == EventKind::GroupUndetermined;
}

// A change of an animal's health: its sensor doubted, or its data lost, or either ended.
inline bool IsHealthChange(EventKind kind)
{
    return kind == EventKind::FlatSensor || kind == EventKind::StuckOpen || kind == EventKind::OutOfRange ||
           kind == EventKind::NoData;
}

class EventSink
{
public:
    virtual void OnEvent(const BehaviourEvent& event) = 0;

protected:
    ~EventSink() = default;
};
