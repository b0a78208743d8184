// The gross-range test of `table --qc`: per channel the span no sensor reading can leave (outside
// it a value fails) and the span expected at the station (outside it a value is suspect).
#pragma once

#include "data/ChannelTable.h"

#include <array>
#include <string>

struct Span
{
    double lower;
    double upper;

    bool Holds(float value) const { return value >= lower && value <= upper; }
};

struct GrossRange
{
    Span fail;
    Span suspect;
};

using GrossRanges = std::array<GrossRange, kChannelCount>;

// Suspect outside the chart's scale; fail below 0 for the quantities that cannot be negative and
// outside 0 to 14 for pH; the other channels have no fail bound.
GrossRanges DefaultGrossRanges();

// "CHANNEL=MIN:MAX" from `option` sets the channel's fail span (fail) or its suspect span; CHANNEL is
// the chart's title in any case, and an empty MIN or MAX keeps that bound. Throws CLI::ValidationError.
void ApplyRange(const std::string& option, const std::string& text, bool fail, GrossRanges& ranges);

// The default spans as the options would give them, for the help.
std::string DefaultRangesText();
