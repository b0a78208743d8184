// The command-line options that set the analysis: times (--start, --period, --utc-offset) and the
// thresholds of the behaviour definitions. Shared by every subcommand that analyses a capture.
#pragma once

#include "analysis/CaptureAnalysis.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

struct TimeOptionText
{
    std::string start;
    std::string period;
    std::string utcOffset;
};

struct BehaviourOptionText
{
    std::vector<std::string> references;
    std::string learn;
    std::string percentiles;
    double minimumRange = 0;
    double closeBelow = 0;
    std::string minClosure;
    double reopenAbove = 0;
    double flatRange = 0;
    std::string flatTime;
    double wideOpen = 0;
    std::string stuckTime;
    double gapPeriods = 0;
    int groupCount = 0;
    std::string groupTime;
    std::string groupClear;
};

void AddTimeOptions(CLI::App& command, TimeOptionText& text);
void AddBehaviourOptions(CLI::App& command, BehaviourOptionText& text);

// The settings the options give; a value that does not read throws CLI::ValidationError.
TimeSettings TimeSettingsFrom(const CLI::App& command, const TimeOptionText& text);
BehaviourSettings BehaviourSettingsFrom(const CLI::App& command, const BehaviourOptionText& text);
AnalysisSettings AnalysisSettingsFrom(const CLI::App& command, const TimeOptionText& time,
                                      const BehaviourOptionText& behaviour);

// The whole text as a finite number; nothing for other text.
std::optional<double> ParseNumber(const std::string& text);
// "90", "90s", "5m", "3h", "2d" (a number, optionally fractional) in seconds; nothing for other text.
std::optional<double> ParseDuration(const std::string& text);
