/*
 * Builds the table of fail and suspect spans per channel and lets option text change it. The
 * defaults are filled in first, then each option's text is applied on top with ApplyRange, so
 * later options see what earlier ones left. An infinite bound stands for no bound, both in the
 * comparisons and in the text, where it becomes an empty side. Channels are found by their chart
 * titles without regard to case, and errors are thrown as CLI11 validation errors that quote the
 * text given.
 */
#include "tool/commands/GrossRange.h"

#include "tool/commands/AnalysisOptions.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Folds A to Z alone, whatever the locale; other bytes stay as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The whole title must match, so "ph" finds pH but "p" finds nothing; -1 means no such channel.
int ChannelNamed(const std::string& name)
{
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (Lower(kChannels[channel].title) == Lower(name))
            return channel;
    return -1;
}

// The clam channels are given as a span from first to last title instead of being listed one by
// one.
std::string ChannelNames()
{
    std::string names;
    for (int channel = 0; channel < kFirstClamChannel; ++channel)
        names += std::string(kChannels[channel].title) + ", ";
    return names + kChannels[kFirstClamChannel].title + " to " + kChannels[kChannelCount - 1].title;
}

// "MIN:MAX", a side empty when unbounded.
std::string SpanText(const Span& span)
{
    const auto bound = [](double value) {
        if (value == kUnbounded || value == -kUnbounded)
            return std::string();
        // %g gives at most six significant digits, so even "-1.23457e+308" fits well within 32
        // characters.
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return std::string(text);
    };
    return bound(span.lower) + ":" + bound(span.upper);
}

} // namespace

GrossRanges DefaultGrossRanges()
{
    GrossRanges ranges;
    for (int channel = 0; channel < kChannelCount; ++channel)
        ranges[channel] = {{-kUnbounded, kUnbounded}, {kChannels[channel].lower, kChannels[channel].upper}};
    // at() checks the index: a title missing from kChannels gives -1, which becomes a huge index
    // and throws instead of writing outside the array.
    for (const char* positive : {"Conductivity", "Dissolved Oxygen", "Turbidity", "Chlorophyll"})
        ranges.at(ChannelNamed(positive)).fail.lower = 0.0;
    ranges.at(ChannelNamed("pH")).fail = {0.0, 14.0};
    return ranges;
}

void ApplyRange(const std::string& option, const std::string& text, bool fail, GrossRanges& ranges)
{
    const std::size_t equals = text.find('=');
    // Without '=' the whole text is taken as the name, so an unknown channel is reported before a
    // wrong form.
    const int channel = ChannelNamed(text.substr(0, equals));
    if (channel < 0)
        throw CLI::ValidationError(option, "names no channel in '" + text + "'; the channels: " + ChannelNames());
    const std::size_t colon = equals == std::string::npos ? equals : text.find(':', equals);
    if (colon == std::string::npos)
        throw CLI::ValidationError(option, "wants CHANNEL=MIN:MAX, e.g. pH=6:9 or Turbidity=:5, not '" + text + "'");
    // For "pH=6:9" equals is 2 and colon is 4, so one character from index 3 gives "6" and the
    // rest gives "9".
    const std::string lowerText = text.substr(equals + 1, colon - equals - 1);
    const std::string upperText = text.substr(colon + 1);
    const std::optional<double> lower = ParseNumber(lowerText);
    const std::optional<double> upper = ParseNumber(upperText);
    // An empty side is allowed and keeps its bound, but text that is no number is refused, and so
    // is ":" alone, which would change nothing.
    if ((!lowerText.empty() && !lower) || (!upperText.empty() && !upper) || (lowerText.empty() && upperText.empty()))
        throw CLI::ValidationError(option, "wants numbers in CHANNEL=MIN:MAX, not '" + text + "'");
    // A reference into ranges, so options add up: "Turbidity=:5" and then "Turbidity=1:" leave
    // 1:5.
    Span& span = fail ? ranges[channel].fail : ranges[channel].suspect;
    span.lower = lower.value_or(span.lower);
    span.upper = upper.value_or(span.upper);
    // Checked on the resulting span, since a single new bound can cross the one kept. Equal bounds
    // are refused too.
    if (!(span.lower < span.upper))
        throw CLI::ValidationError(option, text + " leaves " + kChannels[channel].title + " the span " +
                                               SpanText(span) + ": MIN must be below MAX");
}

std::string DefaultRangesText()
{
    const GrossRanges ranges = DefaultGrossRanges();
    std::string suspect;
    std::string fail;
    // Runs up to and including the first clam channel, which stands for the rest.
    for (int channel = 0; channel <= kFirstClamChannel; ++channel) {
        // The sixteen clam sensors share the first one's spans.
        const std::string name = channel == kFirstClamChannel ? "Clam Sensor N" : kChannels[channel].title;
        suspect += (suspect.empty() ? "" : ", ") + name + "=" + SpanText(ranges[channel].suspect);
        const Span& span = ranges[channel].fail;
        // A span open on both sides is left out; one with a lower bound of 0 alone reads "0:".
        if (span.lower != -kUnbounded || span.upper != kUnbounded)
            fail += (fail.empty() ? "" : ", ") + name + "=" + SpanText(span);
    }
    return "as --range " + suspect + "; as --fail-range " + fail + ", none for the others";
}
