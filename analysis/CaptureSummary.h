// Figures over a whole capture: per channel counts and statistics, per animal time open and
// closed, closures and health, and the capture's completeness, gaps and lost lines. Constant memory.
#pragma once

#include "analysis/CaptureAnalysis.h"

#include <array>
#include <cstdint>
#include <optional>

struct ChannelFigures
{
    std::uint64_t values = 0;    // present, a number, finite
    std::uint64_t missing = 0;   // not carried by a line with values
    std::uint64_t notNumbers = 0; // present but no number, or not finite
    double minimum = 0.0;
    double maximum = 0.0;
    double sum = 0.0;
    double Mean() const { return values > 0 ? sum / static_cast<double>(values) : 0.0; }
};

struct ClamFigures
{
    double secondsOpen = 0.0;
    double secondsClosed = 0.0;
    std::uint64_t closures = 0;
    std::uint64_t microClosures = 0;
    // Seconds under each health condition, and whether it ever stood.
    double secondsFlat = 0.0;
    double secondsStuckOpen = 0.0;
    double secondsOutOfRange = 0.0;
    double secondsNoData = 0.0;
    bool everFlat = false;
    bool everStuckOpen = false;
    bool everOutOfRange = false;
    bool everNoData = false;
    // Share of the judged time the animal was open, when it was ever judged.
    std::optional<double> ShareOpen() const;
};

struct CaptureFigures
{
    // The first and the last record that carry a time, and the clock at each.
    std::optional<Timestamp> firstTime;
    std::optional<Timestamp> lastTime;
    double firstClock = 0.0;
    double lastClock = 0.0;
    std::uint64_t gaps = 0;
    double gapSeconds = 0.0;
    double longestGap = 0.0;
    std::optional<EventMoment> longestGapStart;
    std::uint64_t groupAlarms = 0;
    double groupAlarmSeconds = 0.0;
    std::uint64_t undetermined = 0;
    double undeterminedSeconds = 0.0;
    std::uint64_t clockSteps = 0;
};

class CaptureSummary : public AnalysisListener
{
public:
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override;
    void OnEvent(const BehaviourEvent& event) override;

    const std::array<ChannelFigures, kChannelCount>& Channels() const { return m_channels; }
    // clam: 1 to 16.
    const ClamFigures& Clam(int clam) const { return m_clams[clam - 1]; }
    const CaptureFigures& Capture() const { return m_capture; }

private:
    std::array<ChannelFigures, kChannelCount> m_channels{};
    std::array<ClamFigures, kClamCount> m_clams{};
    std::array<ValveState, kClamCount> m_valves{};
    CaptureFigures m_capture;
    bool m_anyValues = false;
    double m_previousClock = 0.0;
};
