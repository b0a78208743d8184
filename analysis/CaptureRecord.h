// One line of a capture as the analysis sees it: its number, its time, and the 23 channels decoded
// from it with what each field held.
#pragma once

#include "analysis/Timestamp.h"
#include "data/ChannelTable.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

enum class LineKind : std::uint8_t {
    Values,   // carries at least one value field
    NoValues, // no value field (empty, commas only, no comma after the leading field, or only a line end)
    Dropped,  // reached the longest line without an LF: dropped whole, as the monitor drops it
    OtherFieldCount, // value fields, but not the instrument's number of them: none is taken
};

// The value fields of the instrument's every line: the water-quality values, the record number
// and the sixteen gapes.
constexpr std::size_t kInstrumentFields = 24;

// Where a line is in a history: its capture (numbered in the history's order) and its line there.
struct LinePosition
{
    std::uint32_t capture = 0;
    std::uint64_t line = 0; // 0: none

    friend bool operator==(LinePosition a, LinePosition b) { return a.capture == b.capture && a.line == b.line; }
    friend bool operator!=(LinePosition a, LinePosition b) { return !(a == b); }
    friend bool operator<(LinePosition a, LinePosition b)
    {
        return a.capture != b.capture ? a.capture < b.capture : a.line < b.line;
    }
};

enum class FieldState : std::uint8_t {
    Missing,   // the line does not carry this channel's field
    Number,    // the field's text is a number (its value may still be an infinity)
    NotNumber, // the field holds no number: the monitor shows 0.0 for it
};

struct CaptureRecord
{
    std::uint64_t line = 0; // 1-based: the capture's LFs before the line, plus one
    std::uint32_t capture = 0; // which of the history's captures
    LineKind kind = LineKind::NoValues;
    // From the leading field, or from the start time and the period; absent when neither is known.
    std::optional<Timestamp> time;
    // The analysis's clock in seconds, never decreasing (see RecordClock).
    double clock = 0.0;
    // The records' time stepped here (back, or forward while lines kept arriving): the step's
    // size, seconds, beyond the step the clock took.
    std::optional<double> clockStep;
    // Value fields with content: a field that is only the line end does not count.
    std::size_t fieldCount = 0;
    std::array<float, kChannelCount> value{};
    std::array<FieldState, kChannelCount> state{};
    // The line's bytes as stored, without its line end (LF and any CRs before it). Valid only
    // while the record is being handed out; not set for a dropped line.
    const char* text = nullptr;
    std::size_t textLength = 0;

    LinePosition Position() const { return {capture, line}; }
    bool Finite(int channel) const { return std::isfinite(value[channel]); }
    // Present, a number and finite: a value the analysis can use.
    bool Usable(int channel) const { return state[channel] == FieldState::Number && Finite(channel); }
};
